# Lit, textured static meshes (ModelVertex).
kind vertex
name QuorvelStaticVS
input POSITION 0 float3
input NORMAL 0 float3
input TEXCOORD 0 float2
input MATERIALID 0 uint
