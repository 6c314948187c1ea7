#pragma once
// The Rendering interfaces by name, for headers that only pass pointers.

namespace Rendering {
struct IRenderSystem;
struct IAssetCooker;
struct IShaderLoader;
struct IRenderObject;
struct IModel;
struct IWeakReference;
struct IAsset;
struct IScene;
struct ICamera;
struct IDebugLines;
struct ITexture2D;
struct IHudObject;
struct ILight;
struct IParticleSystem;
struct IStaticModel;
struct ISkinnedModel;
struct IRenderEffect;
struct IModelBuilder;
struct IPhysicsData;
}  // namespace Rendering
