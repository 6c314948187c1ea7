kind pixel
name QuorvelStaticOutlinePS
input SV_Position 0 float4
