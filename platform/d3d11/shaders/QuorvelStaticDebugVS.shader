# Debug line lists (DebugLineVertex).
kind vertex
name QuorvelStaticDebugVS
input POSITION 0 float3
input COLOR 0 float3
