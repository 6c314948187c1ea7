// The compiled slot order of every Rendering interface. The renderer and the
// engine are built apart, so a slot that moves breaks every call after it.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>
#include "Rendering.h"

namespace {

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte
// offset of its entry in the table; a non-virtual one holds an address.
template <typename M>
long SlotOf(M method) {
  // The two words are the function part, read as raw[0], and the adjustment to the this pointer,
  // read as raw[1]. Where a member pointer has another size, the decoding below has no meaning, so
  // the build stops here.
  static_assert(sizeof(M) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t raw[2];
  // A pointer to member cannot be cast to an integer, so its bytes are copied out instead.
  std::memcpy(raw, &method, sizeof raw);
  // An even first word is a plain function address, so the method is not virtual. A non-zero
  // adjustment means the method is reached through a base at another offset, whose table is not
  // the one being counted. Both give -1, which matches no expected slot and so fails the test.
  if ((raw[0] & 1) == 0 || raw[1] != 0) return -1;
  // With 8-byte pointers, the method in slot 3 lies 24 bytes into the table and is held as 25; (25
  // - 1) / 8 gives 3 again.
  return static_cast<long>((raw[0] - 1) / sizeof(void*));
}

// One row of a table check. The name is carried along only for the failure message, since the
// numbers alone would not say which method moved.
struct Slot {
  const char* name;
  long actual;
  long expected;
};

// A macro rather than a function, because the method's name is needed both as text and as a member
// pointer. The name must not be overloaded in the interface, or the address would be ambiguous.
#define SLOT(I, method, n) \
  Slot { #method, SlotOf(&I::method), n }

// Uses EXPECT rather than ASSERT, so one run lists all the methods that moved. A method inserted
// in the middle shows up as a run of rows that are each one too high, starting at the place of the
// insertion.
void ExpectSlots(const char* interfaceName, const std::vector<Slot>& slots) {
  for (const Slot& slot : slots) EXPECT_EQ(slot.actual, slot.expected) << interfaceName << "::" << slot.name;
}

TEST(RenderingInterfaces, SlotsAreInTableOrder) {
  using namespace Rendering;
  // The full table, with the three IUnknown methods at 0 to 2. The lists after this one leave
  // those out and start at 3 or 4. Reserved4 and Reserved23 are checked like the rest, because
  // removing one would pull every later method down by one slot.
  ExpectSlots("IRenderSystem", {SLOT(IRenderSystem, QueryInterface, 0),
                                SLOT(IRenderSystem, AddRef, 1),
                                SLOT(IRenderSystem, Release, 2),
                                SLOT(IRenderSystem, Initialize, 3),
                                SLOT(IRenderSystem, Reserved4, 4),
                                SLOT(IRenderSystem, RenderFrame, 5),
                                SLOT(IRenderSystem, ConfirmPrompt, 6),
                                SLOT(IRenderSystem, ClearCache, 7),
                                SLOT(IRenderSystem, IsOccluded, 8),
                                SLOT(IRenderSystem, IsFullscreen, 9),
                                SLOT(IRenderSystem, SetFullscreen, 10),
                                SLOT(IRenderSystem, CreateAsset, 11),
                                SLOT(IRenderSystem, GetAssetCooker, 12),
                                SLOT(IRenderSystem, GetShaderLoader, 13),
                                SLOT(IRenderSystem, CreateScene, 14),
                                SLOT(IRenderSystem, CreateCamera, 15),
                                SLOT(IRenderSystem, CreateHudObject, 16),
                                SLOT(IRenderSystem, CreateDebugLines, 17),
                                SLOT(IRenderSystem, CreateParticleSystem, 18),
                                SLOT(IRenderSystem, CreateLight, 19),
                                SLOT(IRenderSystem, LoadTexture, 20),
                                SLOT(IRenderSystem, LoadModel, 21),
                                SLOT(IRenderSystem, GetBackBufferSize, 22),
                                SLOT(IRenderSystem, Reserved23, 23),
                                SLOT(IRenderSystem, AddWindowHandler, 24),
                                SLOT(IRenderSystem, RemoveWindowHandler, 25),
                                SLOT(IRenderSystem, PumpMessages, 26),
                                SLOT(IRenderSystem, GetWindowHandle, 27),
                                SLOT(IRenderSystem, AddScene, 28),
                                SLOT(IRenderSystem, RemoveScene, 29),
                                SLOT(IRenderSystem, SetSceneOrder, 30),
                                SLOT(IRenderSystem, SetPhysics, 31),
                                SLOT(IRenderSystem, GetTextFactory, 32)});
  ExpectSlots("IAssetCooker", {SLOT(IAssetCooker, CreateModelBuilder, 3), SLOT(IAssetCooker, SetCooking, 4)});
  ExpectSlots("IShaderLoader", {SLOT(IShaderLoader, LoadVertexShader, 3), SLOT(IShaderLoader, LoadHullShader, 4),
                                SLOT(IShaderLoader, LoadDomainShader, 5), SLOT(IShaderLoader, LoadGeometryShader, 6),
                                SLOT(IShaderLoader, LoadPixelShader, 7), SLOT(IShaderLoader, LoadComputeShader, 8)});
  // Slot 3 is GetRenderSystem here, and also in the rows for IScene, IDebugLines and IStaticModel.
  // Lists that start at 4 leave slot 3 unchecked in their own rows.
  ExpectSlots("IRenderObject", {SLOT(IRenderObject, GetRenderSystem, 3)});
  ExpectSlots("IWeakReference", {SLOT(IWeakReference, AddWeakRef, 3), SLOT(IWeakReference, ReleaseWeakRef, 4),
                                 SLOT(IWeakReference, Resolve, 5), SLOT(IWeakReference, IsAlive, 6)});
  ExpectSlots("IAsset", {SLOT(IAsset, GetPath, 3)});
  // Covers slots 3 to 36 without a gap. Reserved25 holds its place between AddSprite and
  // AddDebugLines; without it, AddDebugLines and all that follow would move down by one.
  ExpectSlots("IScene", {SLOT(IScene, GetRenderSystem, 3),
                         SLOT(IScene, RemoveObject, 4),
                         SLOT(IScene, IsHidden, 5),
                         SLOT(IScene, SetHidden, 6),
                         SLOT(IScene, GetRenderScale, 7),
                         SLOT(IScene, SetRenderScale, 8),
                         SLOT(IScene, GetAmbient, 9),
                         SLOT(IScene, SetAmbient, 10),
                         SLOT(IScene, IsBlurred, 11),
                         SLOT(IScene, SetBlurred, 12),
                         SLOT(IScene, HasOwnBlendState, 13),
                         SLOT(IScene, SetAlphaToCoverage, 14),
                         SLOT(IScene, AddCamera, 15),
                         SLOT(IScene, GetCamera, 16),
                         SLOT(IScene, SetCameraEnabled, 17),
                         SLOT(IScene, EnumCameras, 18),
                         SLOT(IScene, AddSkinnedModel, 19),
                         SLOT(IScene, AddTerrainModel, 20),
                         SLOT(IScene, AddSceneryModel, 21),
                         SLOT(IScene, AddDynamicModel, 22),
                         SLOT(IScene, AddTranslucentModel, 23),
                         SLOT(IScene, AddSprite, 24),
                         SLOT(IScene, Reserved25, 25),
                         SLOT(IScene, AddDebugLines, 26),
                         SLOT(IScene, AddParticleSystem, 27),
                         SLOT(IScene, AddLight, 28),
                         SLOT(IScene, SetTransform, 29),
                         SLOT(IScene, GetTransform, 30),
                         SLOT(IScene, SetSpriteBillboarded, 31),
                         SLOT(IScene, SetSpriteTexture, 32),
                         SLOT(IScene, SetSpriteTint, 33),
                         SLOT(IScene, SetModelMaterial, 34),
                         SLOT(IScene, SetModelOverride, 35),
                         SLOT(IScene, SetModelEffect, 36)});
  // Fifteen rows for slots 4 to 18. Getters and setters alternate in places, so swapping two
  // neighbours in the declaration would still compile but would send calls to the wrong method.
  ExpectSlots(
      "ICamera",
      {SLOT(ICamera, IsPerspective, 4), SLOT(ICamera, GetView, 5), SLOT(ICamera, GetProjection, 6),
       SLOT(ICamera, SetLookAt, 7), SLOT(ICamera, GetLookAt, 8), SLOT(ICamera, SetViewport, 9),
       SLOT(ICamera, GetViewport, 10), SLOT(ICamera, SetClipPlanes, 11), SLOT(ICamera, GetClipPlanes, 12),
       SLOT(ICamera, SetOrthographic, 13), SLOT(ICamera, GetOrthographicSize, 14), SLOT(ICamera, SetPerspective, 15),
       SLOT(ICamera, GetFieldOfView, 16), SLOT(ICamera, GetViewportCenter, 17), SLOT(ICamera, ScreenPointToRay, 18)});
  ExpectSlots("IDebugLines", {SLOT(IDebugLines, GetRenderSystem, 3), SLOT(IDebugLines, SetLines, 4)});
  ExpectSlots("ITexture2D", {SLOT(ITexture2D, GetSize, 4), SLOT(ITexture2D, ReadPixels, 5),
                             SLOT(ITexture2D, WritePixels, 6), SLOT(ITexture2D, GetInterface, 7)});
  // The rows jump from 4 to 8. GetSize has the same slot as in ITexture2D, whose ReadPixels,
  // WritePixels and GetInterface hold 5 to 7, the numbers not listed here. A method added to
  // ITexture2D must therefore be weighed against these rows too.
  ExpectSlots("IHudObject",
              {SLOT(IHudObject, GetSize, 4), SLOT(IHudObject, GetRequestedSize, 8), SLOT(IHudObject, Resize, 9),
               SLOT(IHudObject, GetRenderTarget, 10), SLOT(IHudObject, GetVersion, 11)});
  ExpectSlots("ILight", {SLOT(ILight, SetType, 4), SLOT(ILight, SetAmbient, 5), SLOT(ILight, SetDiffuse, 6),
                         SLOT(ILight, SetSpecular, 7), SLOT(ILight, SetAttenuation, 8), SLOT(ILight, SetPosition, 9),
                         SLOT(ILight, SetDirection, 10), SLOT(ILight, SetSpot, 11)});
  // This interface has a virtual destructor, which takes two entries in an Itanium table. Declared
  // ahead of SetPhysicsParticles, it would push that method from 4 to 6 and the rest along with
  // it, so it has to stay behind KillParticle.
  ExpectSlots("IParticleSystem", {SLOT(IParticleSystem, SetPhysicsParticles, 4),
                                  SLOT(IParticleSystem, Update, 5),
                                  SLOT(IParticleSystem, Reset, 6),
                                  SLOT(IParticleSystem, SetAuxValue, 7),
                                  SLOT(IParticleSystem, SetEmitterType, 8),
                                  SLOT(IParticleSystem, SetParticleType, 9),
                                  SLOT(IParticleSystem, SetCenterOffset, 10),
                                  SLOT(IParticleSystem, SetRadius, 11),
                                  SLOT(IParticleSystem, SetParticleSize, 12),
                                  SLOT(IParticleSystem, SetBox, 13),
                                  SLOT(IParticleSystem, SetLineNormal, 14),
                                  SLOT(IParticleSystem, SetVectorPairA, 15),
                                  SLOT(IParticleSystem, SetSpeedRange, 16),
                                  SLOT(IParticleSystem, SetVectorPairB, 17),
                                  SLOT(IParticleSystem, SetLifetime, 18),
                                  SLOT(IParticleSystem, SetEmitCallback, 19),
                                  SLOT(IParticleSystem, SetSpawnDelay, 20),
                                  SLOT(IParticleSystem, SetSpawnRate, 21),
                                  SLOT(IParticleSystem, SetTint, 22),
                                  SLOT(IParticleSystem, SetEmitting, 23),
                                  SLOT(IParticleSystem, KillParticle, 24)});
  ExpectSlots("IStaticModel", {SLOT(IStaticModel, GetRenderSystem, 3), SLOT(IStaticModel, GetPhysicsData, 4)});
  ExpectSlots("ISkinnedModel", {SLOT(ISkinnedModel, GetInfluencesPerVertex, 4), SLOT(ISkinnedModel, SetAnimation, 5),
                                SLOT(ISkinnedModel, Advance, 6)});
  // These are the three calls TestScene makes on an effect: Initialize from SetModelEffect, then
  // Apply and Remove from DrawEffects. They start at 3, so there is no GetRenderSystem ahead of
  // them.
  ExpectSlots("IRenderEffect",
              {SLOT(IRenderEffect, Initialize, 3), SLOT(IRenderEffect, Apply, 4), SLOT(IRenderEffect, Remove, 5)});
  ExpectSlots("IPhysicsData", {SLOT(IPhysicsData, GetKind, 3), SLOT(IPhysicsData, GetConvexGeometry, 4),
                               SLOT(IPhysicsData, GetTriangleGeometry, 5)});
  // Covers 3 to 19 without a gap; the method named Reserved keeps slot 16 filled so that
  // CookAndSave stays at 17.
  ExpectSlots("IModelBuilder",
              {SLOT(IModelBuilder, GetModelType, 3), SLOT(IModelBuilder, SetModelType, 4),
               SLOT(IModelBuilder, GetPhysicsMode, 5), SLOT(IModelBuilder, SetPhysicsMode, 6),
               SLOT(IModelBuilder, Load, 7), SLOT(IModelBuilder, GetMeshName, 8), SLOT(IModelBuilder, SelectMesh, 9),
               SLOT(IModelBuilder, SetAnimationSampleCount, 10), SLOT(IModelBuilder, GetMaterialName, 11),
               SLOT(IModelBuilder, GetAnimationName, 12), SLOT(IModelBuilder, HasMaterialTexture, 13),
               SLOT(IModelBuilder, SetMaterialTexture, 14), SLOT(IModelBuilder, GetMaterialTexture, 15),
               SLOT(IModelBuilder, Reserved, 16), SLOT(IModelBuilder, CookAndSave, 17),
               SLOT(IModelBuilder, SetAnimationPath, 18), SLOT(IModelBuilder, SaveContent, 19)});
}

// A destructor slot sits after the last operation only where the table has one.
TEST(RenderingInterfaces, DestructorSlotsOnlyWhereTheTableHasThem) {
  using namespace Rendering;
  // The slot rows cannot see a destructor, since its address cannot be taken, so its presence is
  // checked through type traits. IStaticModel and ISkinnedModel have one while IModel, in the next
  // group, has none.
  static_assert(std::has_virtual_destructor_v<IParticleSystem> && std::has_virtual_destructor_v<IStaticModel> &&
                std::has_virtual_destructor_v<ISkinnedModel> && std::has_virtual_destructor_v<IRenderEffect> &&
                std::has_virtual_destructor_v<IPhysicsData> && std::has_virtual_destructor_v<IModelBuilder>);
  // Adding a virtual destructor to one of these would put two more entries into its table, and
  // where other interfaces derive from it, their own methods would move as well.
  static_assert(!std::has_virtual_destructor_v<IRenderSystem> && !std::has_virtual_destructor_v<IScene> &&
                !std::has_virtual_destructor_v<ICamera> && !std::has_virtual_destructor_v<IAsset> &&
                !std::has_virtual_destructor_v<IWeakReference> && !std::has_virtual_destructor_v<IDebugLines> &&
                !std::has_virtual_destructor_v<ITexture2D> && !std::has_virtual_destructor_v<IHudObject> &&
                !std::has_virtual_destructor_v<ILight> && !std::has_virtual_destructor_v<IModel>);
  // The trait is false when the destructor cannot be reached from outside, so deleting through
  // such a pointer does not compile. One interface is taken from each group, which shows that
  // having a virtual destructor does not make it callable.
  static_assert(!std::is_destructible_v<IRenderSystem> && !std::is_destructible_v<IParticleSystem>,
                "interfaces are released, never deleted");
  // The checks above are done by the compiler, so by the time this runs there is nothing left to
  // test.
  SUCCEED();
}

// Both interfaces share one id, so a QueryInterface call with it cannot tell them apart, and
// success does not prove that the object is a HUD object.
TEST(RenderingInterfaces, HudObjectAnswersToTheRenderObjectId) {
  EXPECT_EQ(uuid_of<Rendering::IHudObject>(), uuid_of<Rendering::IRenderObject>());
}

// The kind fills the low 32 bits and the sequence the high 32. For a light, 2 shifted up by 32
// gives 0x200000000, and adding kind 12, which is 0xC, gives 0x20000000C.
TEST(RenderingInterfaces, SceneHandleParts) {
  const SceneHandle light = MakeSceneHandle(SceneObjectKind::Light, 2);
  EXPECT_EQ(light, 0x20000000CULL);
  EXPECT_EQ(SceneHandleKind(light), 12u);
  EXPECT_EQ(SceneHandleSequence(light), 2u);
  // The largest sequence must fill the high half without disturbing the kind, here 1. This also
  // shows that the shift is done in 64 bits; in 32 the sequence would be lost.
  EXPECT_EQ(MakeSceneHandle(SceneObjectKind::Camera, 0xFFFFFFFFu), 0xFFFFFFFF00000001ULL);
}

}  // namespace
