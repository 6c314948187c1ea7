# Skinned meshes with 1 bone influence(s) per vertex.
kind vertex
name QuorvelSkinnedVS1
input POSITION 0 float3
input NORMAL 0 float3
input TEXCOORD 0 float2
input MATERIALID 0 uint
input BONE_INDEX 0 uint
input BONE_WEIGHT 0 float
