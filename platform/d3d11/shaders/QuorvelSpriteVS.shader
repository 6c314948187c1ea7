# Instanced sprites: the unit quad and a per-instance transform, texture
# rectangle and tint.
kind vertex
name QuorvelSpriteVS
input POSITION 0 float3
input TEXCOORD 0 float2
input TRANSFORM 0 float4
input TRANSFORM 1 float4
input TRANSFORM 2 float4
input TEX_RECT 0 float4
input COLOR 0 float4
