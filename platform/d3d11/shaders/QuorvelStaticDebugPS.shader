kind pixel
name QuorvelStaticDebugPS
input SV_Position 0 float4
input COLOR 0 float3
