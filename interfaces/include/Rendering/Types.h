#pragma once
// Values shared by the engine and the renderer across the Rendering interfaces.
#include <cstddef>
#include "Rendering/PlatformTypes.h"

namespace Rendering {

struct Float2 {
  float x, y;
};

struct Float3 {
  float x, y, z;
};

// Colours are red, green, blue, alpha.
struct Float4 {
  float x, y, z, w;
};

// A world transform: rows are the transformed X, Y and Z axes, then the
// translation; points are row vectors multiplied on the left, and the missing
// fourth column is (0, 0, 0, 1). Also a camera's placement. Renderers may copy
// it with aligned loads, so it keeps the 16-byte alignment.
struct alignas(16) Float4x3 {
  float m[4][3];
};

struct Float4x4 {
  float m[4][4];
};

// Width in the low 32 bits, height in the high 32 bits when read as one u64.
struct PixelSize {
  UINT32 width;
  UINT32 height;
};

struct PixelRect {
  UINT32 left, top, right, bottom;
};

// The first two u32 of a cooked model's "Meta" entry.
enum MODEL_TYPE : UINT32 {
  MODEL_TYPE_STATIC = 0,
  MODEL_TYPE_SKINNED = 1,
  MODEL_TYPE_ANIMATION_SET = 2,
};

enum PHYSICS_MODE : UINT32 {
  PHYSICS_MODE_NONE = 0,
  PHYSICS_MODE_CONVEX = 1,
  PHYSICS_MODE_TRIANGLE = 2,
};

// Bits of a sprite's flags (IScene::AddSprite, IScene::SetSpriteBillboarded).
constexpr UINT32 SPRITE_BILLBOARDED = 0x1;
constexpr UINT32 SPRITE_ASPECT_WIDTH = 0x2;  // width stretched by the texture's aspect ratio

static_assert(sizeof(Float4x3) == 48 && alignof(Float4x3) == 16);
static_assert(sizeof(Float4x4) == 64);
static_assert(sizeof(PixelSize) == 8 && sizeof(PixelRect) == 16);

}  // namespace Rendering

// Handle of an object in a render scene: the object kind in the low 32 bits,
// a per-scene sequence number in the high 32 bits. 0 is never valid.
using SceneHandle = UINT64;

enum class SceneObjectKind : UINT32 {
  Camera = 1,
  Sprite = 2,
  TerrainModel = 5,
  SceneryModel = 6,
  DynamicModel = 7,
  TranslucentModel = 8,
  SkinnedModel = 9,
  DebugLines = 10,
  ParticleSystem = 11,
  Light = 12,
};

constexpr SceneHandle MakeSceneHandle(SceneObjectKind kind, UINT32 sequence) {
  return (static_cast<SceneHandle>(sequence) << 32) | static_cast<UINT32>(kind);
}
constexpr UINT32 SceneHandleKind(SceneHandle handle) { return static_cast<UINT32>(handle & 0xFFFFFFFFu); }
constexpr UINT32 SceneHandleSequence(SceneHandle handle) { return static_cast<UINT32>(handle >> 32); }

// Read by name from level data by the engine ("Directional", "Point", "Spot").
enum class LightType : UINT32 {
  Directional = 0,
  Point = 1,
  Spot = 2,
};

// Read by name from level data by the engine ("Point" ... "User_Defined").
enum class EmitterType : UINT32 {
  Point = 0,
  Box = 1,
  Sphere = 2,
  Circle = 3,
  Line = 4,
  Cone = 5,
  User_Defined = 6,
};

enum class ParticleType : UINT32 {
  CameraFacingQuad = 0,
  SphereMesh = 1,
};

// Cooked vertex of a model's full mesh (stride 36).
struct ModelVertex {
  Rendering::Float3 position;
  Rendering::Float3 normal;
  Rendering::Float2 texcoord;
  UINT32 materialIndex;
};

// Cooked vertex of a model's outline and collision mesh (stride 24).
struct OutlineVertex {
  Rendering::Float3 position;
  Rendering::Float3 normal;
};

// One bone influence of a skinned vertex (stride 8).
struct BoneInfluence {
  UINT32 bone;
  float weight;
};

// One vertex of a debug-lines list; pairs of vertices form segments.
struct DebugLineVertex {
  Rendering::Float3 position;
  Rendering::Float3 color;  // red, green, blue
};

// A particle's record; the emit callback fills velocity and position of a
// zero-filled one for every particle of a user-defined emitter.
struct ParticleRecord {
  Rendering::Float3 velocity;
  Rendering::Float3 position;
  float lifetime;  // seconds
  float age;       // seconds
  BYTE alive;
  BYTE padding[3];
};

static_assert(sizeof(ModelVertex) == 36 && offsetof(ModelVertex, texcoord) == 24 &&
              offsetof(ModelVertex, materialIndex) == 32);
static_assert(sizeof(OutlineVertex) == 24);
static_assert(sizeof(BoneInfluence) == 8);
static_assert(sizeof(DebugLineVertex) == 24 && offsetof(DebugLineVertex, color) == 12);
static_assert(sizeof(ParticleRecord) == 36 && offsetof(ParticleRecord, position) == 12 &&
              offsetof(ParticleRecord, lifetime) == 24 && offsetof(ParticleRecord, age) == 28 &&
              offsetof(ParticleRecord, alive) == 32);
