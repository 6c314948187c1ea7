kind pixel
name ParticlePS
input SV_Position 0 float4
input TEXCOORD 0 float2
input COLOR 0 float4
