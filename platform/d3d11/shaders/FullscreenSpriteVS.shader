# The unit quad stretched over the whole viewport.
kind vertex
name FullscreenSpriteVS
input POSITION 0 float3
input TEXCOORD 0 float2
