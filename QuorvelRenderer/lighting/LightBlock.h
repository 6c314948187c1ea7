#pragma once
// The lighting constant-buffer layouts that the compiled model pixel shaders
// read: the light block (pixel constant buffer 0) with up to 16 light records,
// and one model's material (pixel constant buffer 1).
#include <cstddef>
#include "Rendering/Types.h"

// One light as the shaders see it. The w components of position and direction
// tell the kind: (0, 0) directional, (1, 0) point, (1, 1) spot.
struct LightRecord {
  Rendering::Float4 ambient{0.5f, 0.5f, 0.5f, 1.0f};
  Rendering::Float4 diffuse{0.5f, 0.5f, 0.5f, 1.0f};
  Rendering::Float4 specular{1.0f, 1.0f, 1.0f, 1.0f};
  Rendering::Float4 position{0.0f, 0.0f, 0.0f, 0.0f};
  Rendering::Float4 direction{0.0f, 0.0f, 0.0f, 0.0f};
  Rendering::Float4 spot{0.0f, 0.0f, 0.0f, 0.0f};
  Rendering::Float4 attenuation{1.0f, 0.25f, 0.0f, 0.0f};
};

constexpr UINT32 kMaxLights = 16;

struct LightBlock {
  Rendering::Float4 ambient{1.0f, 1.0f, 1.0f, 1.0f};
  Rendering::Float4 secondColour{0.5f, 0.5f, 0.5f, 1.0f};
  float firstFactor = 0.5f;
  float secondFactor = 1.0f;
  float nearClip = 0.1f;
  float farClip = 100.0f;
  LightRecord lights[kMaxLights];
  UINT32 lightCount = 0;
  UINT32 padding[3] = {};
};

// What an upload writes of the block: everything but the padding.
constexpr std::size_t kLightBlockUploadBytes = 1844;
constexpr UINT32 kLightBufferBytes = 1856;

// A model's material; the defaults are those of a new scene entry.
struct PhongMaterial {
  Rendering::Float4 emissive{0.0f, 0.0f, 0.0f, 0.0f};
  Rendering::Float4 ambient{0.5f, 0.5f, 0.5f, 1.0f};
  Rendering::Float4 diffuse{0.5f, 0.5f, 0.5f, 1.0f};
  Rendering::Float4 specular{0.5f, 0.5f, 0.5f, 0.5f};
  Rendering::Float4 overrideColour{1.0f, 1.0f, 1.0f, 1.0f};
  float overrideStrength = 0.0f;
  float shininess = 128.0f;
  float padding[2] = {};
};

static_assert(sizeof(LightRecord) == 112);
static_assert(offsetof(LightBlock, firstFactor) == 32 && offsetof(LightBlock, nearClip) == 40 &&
              offsetof(LightBlock, lights) == 48 && offsetof(LightBlock, lightCount) == 1840 &&
              sizeof(LightBlock) == kLightBufferBytes);
static_assert(offsetof(PhongMaterial, overrideColour) == 64 && offsetof(PhongMaterial, overrideStrength) == 80 &&
              offsetof(PhongMaterial, shininess) == 84 && sizeof(PhongMaterial) == 96);
