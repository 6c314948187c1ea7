# Phong lighting of static meshes from the light block and the material.
kind pixel
name QuorvelStaticPS
input SV_Position 0 float4
input POSITION 0 float3
input NORMAL 0 float3
input TEXCOORD 0 float2
input MATERIALID 0 uint
