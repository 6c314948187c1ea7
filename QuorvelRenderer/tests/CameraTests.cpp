// Cameras: view and projection against hand-computed values, the limits of
// the setters, rays through screen points, and getters that show the last
// update.
#include <cmath>
#include "SceneTestSupport.h"

namespace renderertest {
namespace {

constexpr float kPi = 3.14159265358979f;

// Starts a render system for each test; a fatal failure in SetUp keeps the test body from running
// with a null system.
class CameraTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
  }
  // Every camera made here has a 200 by 100 viewport, so aspect 2, and clip planes 0.5 and 50; the
  // expected numbers below rest on these. EXPECT is used because ASSERT cannot return from a
  // function with a result.
  ComPtr<Rendering::ICamera> Make(const Rendering::Float4x3& placement, bool perspective, float fovOrSize) {
    const D3D11_VIEWPORT viewport = Viewport(0, 0, 200, 100);
    ComPtr<Rendering::ICamera> camera;
    EXPECT_EQ(system->CreateCamera(&viewport, &placement, perspective, fovOrSize, 0.5f, 50.0f, camera.GetAddressOf()),
              S_OK);
    return camera;
  }
  RenderSystem* system = nullptr;
};

// Walks the matrix as a flat run of floats, as many as are expected. The column count only serves
// the message: index 10 with 3 columns is row 3, column 1.
void ExpectRows(const float* got, const std::vector<float>& expected, int columns) {
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(got[i], expected[i], 1e-5f) << "row " << i / columns << " column " << i % columns;
}

void ExpectVector(const Rendering::Float4& got, float x, float y, float z, float w) {
  EXPECT_NEAR(got.x, x, 1e-5f);
  EXPECT_NEAR(got.y, y, 1e-5f);
  EXPECT_NEAR(got.z, z, 1e-5f);
  // Compared exactly: w is a plain 1 for a point and 0 for a direction, not a computed value.
  EXPECT_EQ(got.w, w);
}

TEST_F(CameraTest, ViewAndProjectionFollowThePlacementAndTheProjection) {
  // The depth term far / (near - far), about -1.0101. With r * 0.5 in the last row, z = -0.5 maps
  // to depth 0 and z = -50 to 50 / 50 = 1.
  const float r = 50.0f / (0.5f - 50.0f);
  struct Case {
    const char* name;
    Rendering::Float4x3 placement;
    bool perspective;
    float fovOrSize;
    // With fov pi/2 the y factor is 1 / tan(pi/4) = 1, and x is that over aspect 2. An
    // orthographic height of 10 gives 2 / 10 = 0.2 for y and, at width 20, 0.1 for x. The view's
    // last row is the position projected on the camera's axes and negated, so the turned camera at
    // x = 5 gets -5 in z.
    std::vector<float> view, projection;
  } cases[] = {
      {"translated, perspective (aspect 2, fov pi/2)",
       Translation(0, 0, 10),
       true,
       kPi / 2,
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -10},
       {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, r, -1, 0, 0, r * 0.5f, 0}},
      // The scale of the axes is lost.
      {"scaled axes",
       Rendering::Float4x3{{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {1, 2, 3}}},
       true,
       kPi / 2,
       {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, -2, -3},
       {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, r, -1, 0, 0, r * 0.5f, 0}},
      // Turned a quarter about +Y at (5, 0, 0): it looks along world -X.
      {"turned, orthographic (height 10)",
       Rendering::Float4x3{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}}},
       false,
       10.0f,
       {0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, -5},
       {0.1f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 1 / (0.5f - 50.0f), 0, 0, 0, 0.5f / (0.5f - 50.0f), 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto camera = Make(c.placement, c.perspective, c.fovOrSize);
    Rendering::Float4x3 view{};
    Rendering::Float4x4 projection{};
    ASSERT_EQ(camera->GetView(&view), S_OK);
    ASSERT_EQ(camera->GetProjection(&projection), S_OK);
    ExpectRows(&view.m[0][0], c.view, 3);
    ExpectRows(&projection.m[0][0], c.projection, 4);
    EXPECT_EQ(camera->IsPerspective(), c.perspective);
  }
}

// A point outside the viewport gives S_FALSE but still fills both outs, so each case checks origin
// and direction length whatever the result.
TEST_F(CameraTest, RaysThroughScreenPoints) {
  auto perspective = Make(Translation(0, 0, 10), true, kPi / 2);
  auto turned = Make(Rendering::Float4x3{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}}}, true, kPi / 2);
  auto orthographic = Make(Translation(0, 0, 10), false, 10.0f);
  const float corner = 1.0f / std::sqrt(6.0f);  // (-2, 1, -1) normalised: t = 1, aspect 2
  struct Case {
    const char* name;
    Rendering::ICamera* camera;
    Rendering::Float2 point;
    HRESULT result;
    // An all-zero direction marks a case whose direction is not compared. For the orthographic
    // camera the origin moves with the point: the view is 20 by 10, so (0, 0) lies at x = -10, y =
    // 5, and y = 101 gives 5 - 10.1 = -5.1.
    Rendering::Float4 origin, direction;
  } cases[] = {
      {"centre", perspective.Get(), {100, 50}, S_OK, {0, 0, 10, 1}, {0, 0, -1, 0}},
      {"top-left corner", perspective.Get(), {0, 0}, S_OK, {0, 0, 10, 1}, {-2 * corner, corner, -corner, 0}},
      {"outside, still a ray", perspective.Get(), {-10, 50}, S_FALSE, {0, 0, 10, 1}, {0, 0, 0, 0}},
      {"turned camera's centre", turned.Get(), {100, 50}, S_OK, {5, 0, 0, 1}, {-1, 0, 0, 0}},
      // On the camera's own plane, not the near plane.
      {"orthographic corner", orthographic.Get(), {0, 0}, S_OK, {-10, 5, 10, 1}, {0, 0, -1, 0}},
      {"orthographic below", orthographic.Get(), {100, 101}, S_FALSE, {0, -5.1f, 10, 1}, {0, 0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rendering::Float4 origin{}, direction{};
    EXPECT_EQ(c.camera->ScreenPointToRay(c.point, &origin, &direction), c.result);
    ExpectVector(origin, c.origin.x, c.origin.y, c.origin.z, 1.0f);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Directions come back normalised, also for points outside the viewport.
    EXPECT_NEAR(length, 1.0f, 1e-5f);
    if (c.direction.x || c.direction.y || c.direction.z)
      ExpectVector(direction, c.direction.x, c.direction.y, c.direction.z, 0.0f);
  }
  Rendering::Float4 out{};
  // Each out is refused on its own, with the other one valid.
  EXPECT_EQ(perspective->ScreenPointToRay({0, 0}, nullptr, &out), E_POINTER);
  EXPECT_EQ(perspective->ScreenPointToRay({0, 0}, &out, nullptr), E_POINTER);
}

TEST_F(CameraTest, SettersRefuseValuesOutsideTheirLimits) {
  auto camera = Make(Translation(0, 0, 10), true, kPi / 2);
  // Compared as doubles: the float nearest 1e-5 lies below it, the float
  // nearest pi above it.
  const float nearestTenMicro = 0.00001f;
  // Checks the premise of the 1e-5 cases: were this float not below the double, refusing it would
  // prove nothing.
  ASSERT_LT(double(nearestTenMicro), 0.00001);
  struct Case {
    const char* name;
    // The setters run while the table is built, from top to bottom and on one camera. The order
    // matters, because the checks after the loop read the state left by the last accepted calls.
    HRESULT got, expected;
  } cases[] = {
      {"perspective pi", camera->SetPerspective(kPi), E_INVALIDARG},
      {"perspective just below pi", camera->SetPerspective(std::nextafter(3.14159265f, 0.0f)), S_OK},
      {"perspective 1e-5f", camera->SetPerspective(nearestTenMicro), E_INVALIDARG},
      {"perspective above 1e-5", camera->SetPerspective(std::nextafter(nearestTenMicro, 1.0f)), S_OK},
      {"perspective NaN", camera->SetPerspective(std::nanf("")), E_INVALIDARG},
      {"orthographic 1e-5f", camera->SetOrthographic(nearestTenMicro), E_INVALIDARG},
      {"orthographic NaN", camera->SetOrthographic(std::nanf("")), E_INVALIDARG},
      {"clip from 0", camera->SetClipPlanes(0, 10), E_INVALIDARG},
      {"clip equal", camera->SetClipPlanes(5, 5), E_INVALIDARG},
      {"clip reversed", camera->SetClipPlanes(6, 5), E_INVALIDARG},
      {"clip", camera->SetClipPlanes(1, 5), S_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  float nearZ = 0, farZ = 0;
  ASSERT_EQ(camera->GetClipPlanes(&nearZ, &farZ), S_OK);
  // The accepted pair is 1 and 5; the refused calls came earlier.
  EXPECT_EQ(nearZ, 1.0f);
  EXPECT_EQ(farZ, 5.0f);
  // The last accepted angle stays, and the kind decides the getters.
  float value = -1;
  EXPECT_EQ(camera->GetFieldOfView(&value), S_OK);
  // The refused NaN angle and orthographic sizes that followed changed neither the angle nor the
  // kind of projection.
  EXPECT_EQ(value, std::nextafter(nearestTenMicro, 1.0f));
  EXPECT_EQ(camera->GetOrthographicSize(&value), S_FALSE);
  // The getter of the other kind answers S_FALSE and writes 0, replacing the angle value held
  // before.
  EXPECT_EQ(value, 0.0f);
  ASSERT_EQ(camera->SetOrthographic(4.0f), S_OK);
  EXPECT_EQ(camera->GetOrthographicSize(&value), S_OK);
  EXPECT_EQ(value, 4.0f);
  EXPECT_EQ(camera->GetFieldOfView(&value), S_FALSE);
  EXPECT_EQ(value, 0.0f);
}

TEST_F(CameraTest, GettersShowTheLastUpdate) {
  auto camera = Make(Translation(0, 0, 10), true, kPi / 2);
  const Rendering::Float4x3 moved = Translation(0, 0, 20);
  ASSERT_EQ(camera->SetLookAt(&moved), S_OK);
  Rendering::Float4x3 view{}, placement{};
  ASSERT_EQ(camera->GetView(&view), S_OK);
  // SetLookAt stores the placement but leaves the view as it was: still -10 for the old z of 10,
  // while GetLookAt already gives 20.
  EXPECT_EQ(view.m[3][2], -10.0f);
  ASSERT_EQ(camera->GetLookAt(&placement), S_OK);
  EXPECT_EQ(placement.m[3][2], 20.0f);

  const D3D11_VIEWPORT wide = Viewport(10, 20, 400, 100);
  ASSERT_EQ(camera->SetViewport(&wide), S_OK);
  Rendering::Float4x4 projection{};
  ASSERT_EQ(camera->GetProjection(&projection), S_OK);
  // Still 1 / 2 from the 200 by 100 viewport, although the new one has aspect 4.
  EXPECT_FLOAT_EQ(projection.m[0][0], 0.5f);

  // A ray updates the camera.
  Rendering::Float4 origin{}, direction{};
  // The centre of the new viewport, 10 + 400 / 2 and 20 + 100 / 2, so the point lies inside and
  // the result is S_OK.
  ASSERT_EQ(camera->ScreenPointToRay({210, 70}, &origin, &direction), S_OK);
  ASSERT_EQ(camera->GetView(&view), S_OK);
  EXPECT_EQ(view.m[3][2], -20.0f);
  ASSERT_EQ(camera->GetProjection(&projection), S_OK);
  // After the update the factor is 1 / 4, from aspect 400 / 100.
  EXPECT_FLOAT_EQ(projection.m[0][0], 0.25f);
  Rendering::Float2 centre{};
  ASSERT_EQ(camera->GetViewportCenter(&centre), S_OK);
  EXPECT_EQ(centre.x, 210.0f);
  EXPECT_EQ(centre.y, 70.0f);
}

TEST_F(CameraTest, CreationAndInterfaceResults) {
  const D3D11_VIEWPORT viewport = Viewport(0, 0, 10, 10);
  const Rendering::Float4x3 placement = Identity();
  ComPtr<Rendering::ICamera> camera;
  // A non-null value that is never dereferenced; it shows that a failing call writes null to its
  // out instead of leaving it.
  Rendering::ICamera* const marker = reinterpret_cast<Rendering::ICamera*>(0x10);
  Rendering::ICamera* out = marker;
  EXPECT_EQ(system->CreateCamera(&viewport, &placement, true, 1, 1, 2, nullptr), E_POINTER);
  EXPECT_EQ(system->CreateCamera(nullptr, &placement, true, 1, 1, 2, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  out = marker;
  EXPECT_EQ(system->CreateCamera(&viewport, nullptr, true, 1, 1, 2, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  // Creation takes its values unchecked.
  ASSERT_EQ(system->CreateCamera(&viewport, &placement, false, -1, 3, 2, camera.GetAddressOf()), S_OK);

  void* unknown = nullptr;
  EXPECT_EQ(camera->QueryInterface(uuid_of<IUnknown>(), &unknown), S_OK);
  // A successful QueryInterface adds a reference, which has to be given back here or the camera
  // would leak.
  static_cast<IUnknown*>(unknown)->Release();
  EXPECT_EQ(camera->QueryInterface(uuid_of<Rendering::IRenderObject>(), &unknown), S_OK);
  static_cast<IUnknown*>(unknown)->Release();
  unknown = marker;
  EXPECT_EQ(camera->QueryInterface(uuid_of<Rendering::ILight>(), &unknown), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  EXPECT_EQ(camera->QueryInterface(uuid_of<IUnknown>(), nullptr), E_POINTER);

  ComPtr<Rendering::IRenderSystem> owner;
  ASSERT_EQ(camera->GetRenderSystem(owner.GetAddressOf()), S_OK);
  // The cast makes both sides the same interface pointer, since the address of a base may differ
  // from that of the object.
  EXPECT_EQ(owner.Get(), static_cast<Rendering::IRenderSystem*>(system));
  float f = 0;
  Rendering::Float4x3 m3{};
  Rendering::Float4x4 m4{};
  D3D11_VIEWPORT vp{};
  Rendering::Float2 centre{};
  // One null argument per call; GetClipPlanes appears twice, once for each out. The index in the
  // message is the position in this list, so call 7 is GetClipPlanes with a null first argument.
  const HRESULT nulls[] = {
      camera->GetRenderSystem(nullptr),     camera->GetView(nullptr),           camera->GetProjection(nullptr),
      camera->SetLookAt(nullptr),           camera->GetLookAt(nullptr),         camera->SetViewport(nullptr),
      camera->GetViewport(nullptr),         camera->GetClipPlanes(nullptr, &f), camera->GetClipPlanes(&f, nullptr),
      camera->GetOrthographicSize(nullptr), camera->GetFieldOfView(nullptr),    camera->GetViewportCenter(nullptr)};
  for (std::size_t i = 0; i < std::size(nulls); ++i) EXPECT_EQ(nulls[i], E_POINTER) << "call " << i;
  // With valid pointers the getters succeed even on this camera, created with size -1 and near
  // plane 3 beyond far plane 2. Only the results are checked, not the values.
  EXPECT_EQ(camera->GetView(&m3), S_OK);
  EXPECT_EQ(camera->GetProjection(&m4), S_OK);
  EXPECT_EQ(camera->GetViewport(&vp), S_OK);
  EXPECT_EQ(camera->GetViewportCenter(&centre), S_OK);
}

}  // namespace
}  // namespace renderertest
