#pragma once
// Animated water at the entity's place: the renderer's wave grid in the
// translucent table, drawn through a WaterEffect that binds the wave
// geometry shader and feeds it the game's running time.
#include <atomic>
#include <shared_mutex>
#include <string>
#include "ImplRefcounting.h"
#include "Rendering/IRenderEffect.h"
#include "Rendering/IStaticModel.h"
#include "Rendering/Types.h"
#include "d3d11/D3D11.h"
#include "runtime/Component.h"
#include "win32/ComPtr.h"

class Timer;
class Transform;

// Binds the geometry shader around each draw of its model. Apply and Remove
// run on the renderer's frame workers; they touch only the context given,
// the effect's own buffer and shader, and the timer.
class QUORVEL_EXPORT WaterEffect final : public ImplRefcounting<Rendering::IRenderEffect> {
 public:
  static constexpr const char16_t* kShaderPath = u"./Assets/Shaders/WaterPlaneGS.cso";

  // The running time comes from `timer` (the game's "Time" system); with
  // none the time is 0.
  explicit WaterEffect(const Timer* timer);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  // Sets up once per object; a failed set-up is kept and returned again,
  // never retried.
  HRESULT Initialize(ID3D11Device* device, Rendering::IShaderLoader* shaderLoader, UINT_PTR userValue) override;
  // 0x8007139F, binding nothing, without a complete set-up.
  HRESULT Apply(ID3D11DeviceContext* context) override;
  HRESULT Remove(ID3D11DeviceContext* context) override;

  // The timer's game is going: from now on the time is 0.
  void ForgetTimer() { timer_.store(nullptr); }

 private:
  ~WaterEffect() override;
  HRESULT SetUp(ID3D11Device* device, Rendering::IShaderLoader* shaderLoader);

  std::shared_mutex guard_;
  bool done_ = false;
  HRESULT setUpResult_ = S_OK;
  ComPtr<ID3D11Buffer> timeBuffer_;
  ComPtr<ID3D11GeometryShader> shader_;
  std::atomic<const Timer*> timer_;
};

class QUORVEL_EXPORT WaterPlane : public Component {
 public:
  WaterPlane();
  ~WaterPlane() override;

  static std::string TypeName() { return "WaterPlane"; }
  // No properties.
  static void RegisterProperties() {}

  void InjectDependencies(DependencyContext& context) override;
  // Whatever the data hold is ignored.
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  // Fails: "WaterPlane" has no Lua class.
  luabind::object ToLua(lua_State* L) override;

  void BeforeDraw();

 private:
  Transform* transform_ = nullptr;
  SceneHandle handle_ = 0;
  ComPtr<Rendering::IStaticModel> model_;
  ComPtr<WaterEffect> effect_;
};
