#pragma once
// Helpers of the scene, camera, light and model tests: transforms, cameras,
// the frame log's draws, and cooked model files written through the engine's
// content manager.
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include "Content.h"
#include "RendererTestSupport.h"
#include "camera/QCamera.h"
#include "lighting/LightBlock.h"
#include "physx/PxPhysicsAPI.h"

namespace renderertest {

Rendering::Float4x3 Identity();
Rendering::Float4x3 Translation(float x, float y, float z);
D3D11_VIEWPORT Viewport(float x, float y, float width, float height);

// A perspective camera (field of view pi/2, clip 0.5 to 50) at a placement.
ComPtr<Rendering::ICamera> NewCamera(Rendering::IRenderSystem* system, const D3D11_VIEWPORT& viewport,
                                     const Rendering::Float4x3& placement);

// The draws of the last frames, in execution order.
std::vector<SoftwareDevice::LogEntry> Draws();

template <typename T>
T BytesAs(const std::vector<BYTE>& bytes, std::size_t offset = 0) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// The contents of a buffer or 2D texture (subresource 0), read through a
// staging copy on the immediate context.
std::vector<BYTE> ReadBack(RenderSystem* system, ID3D11Resource* resource);

// Loads the compression library and the engine (as the launcher has done
// before the renderer runs) and gives the engine's CreateContentManager.
CreateContentManagerFn ContentManagerFactory();

// A cooked model file's entries; what is empty is left out.
struct CookedModel {
  struct Material {
    UINT32 width = 1, height = 1;
    UINT32 format = DXGI_FORMAT_B8G8R8A8_UNORM;
    UINT8 bytesPerPixel = 4;
  };
  std::vector<BYTE> meta;  // the "Meta" bytes
  bool meshes = true;      // "StaticMesh" and "OutlineMesh": a triangle
  std::vector<Material> materials{Material{}};
  bool collision = false;  // "CollisionData"
  // "BoneData" and "AnimationList" of a skinned model: every vertex of the
  // triangle has `influences` influences (bone k, weight 1/n); every clip
  // has `tracks` tracks of `frames` frames, the matrix of track t at frame f
  // being a translation by x = 100 t + f.
  struct Skinning {
    UINT16 influences = 1;
    UINT32 tracks = 2;
    UINT32 frames = 2;
    float frameDuration = 1.0f;
    std::vector<std::string> clips{"default"};
  };
  std::optional<Skinning> skinning = std::nullopt;
  std::vector<BYTE> collisionBytes{1, 2, 3, 4};  // what "CollisionData" holds
};
std::vector<BYTE> Meta(UINT32 type, UINT32 physics);
// A skinned model's entries: "Meta" kind 1, the meshes, one material.
CookedModel SkinnedCooked(UINT16 influences, UINT32 tracks = 2, UINT32 frames = 2, float frameDuration = 1.0f);
// Writes the file; fails the test otherwise.
void WriteCookedModel(const CookedModel& model, const std::string& path);

// The PhysX objects a game's physics system hands the renderer: a
// foundation, its physics object and a cooking object, released in reverse.
class PhysXObjects {
 public:
  PhysXObjects();
  ~PhysXObjects();
  PhysXObjects(const PhysXObjects&) = delete;
  PhysXObjects& operator=(const PhysXObjects&) = delete;

  physx::PxPhysics* Physics() const { return physics_; }
  physx::PxCooking* Cooking() const { return cooking_; }
  // Cooked bytes of the triangles over the points (the first 12 bytes of
  // each element of the stride), and of the hull of the points.
  std::vector<BYTE> CookTriangles(const void* points, UINT32 pointCount, UINT32 stride,
                                  const std::vector<UINT32>& indices) const;
  std::vector<BYTE> CookHull(const std::vector<physx::PxVec3>& points) const;

 private:
  physx::PxDefaultAllocator allocator_;
  physx::PxDefaultErrorCallback errors_;
  physx::PxFoundation* foundation_ = nullptr;
  physx::PxPhysics* physics_ = nullptr;
  physx::PxCooking* cooking_ = nullptr;
};

// A folder of its own for the test's files, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace renderertest
