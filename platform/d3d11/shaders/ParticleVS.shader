# Instanced particles: a quad or sphere vertex and a per-instance transform.
kind vertex
name ParticleVS
input POSITION 0 float3
input TEXCOORD 0 float2
input TRANSFORM 0 float4
input TRANSFORM 1 float4
input TRANSFORM 2 float4
input COLOR 0 float4
