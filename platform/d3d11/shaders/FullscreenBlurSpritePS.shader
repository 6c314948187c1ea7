kind pixel
name FullscreenBlurSpritePS
input SV_Position 0 float4
input TEXCOORD 0 float2
