# Skinned meshes with 5 bone influence(s) per vertex.
kind vertex
name QuorvelSkinnedVS5
input POSITION 0 float3
input NORMAL 0 float3
input TEXCOORD 0 float2
input MATERIALID 0 uint
input BONE_INDEX 0 uint
input BONE_WEIGHT 0 float
input BONE_INDEX 1 uint
input BONE_WEIGHT 1 float
input BONE_INDEX 2 uint
input BONE_WEIGHT 2 float
input BONE_INDEX 3 uint
input BONE_WEIGHT 3 float
input BONE_INDEX 4 uint
input BONE_WEIGHT 4 float
