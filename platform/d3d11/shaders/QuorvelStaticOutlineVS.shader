# Outline meshes (OutlineVertex), pushed out along the normal.
kind vertex
name QuorvelStaticOutlineVS
input POSITION 0 float3
input NORMAL 0 float3
