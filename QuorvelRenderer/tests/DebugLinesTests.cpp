// Debug lines: the buffer grows to the larger of twice its capacity and the
// count and never shrinks; failures leave nothing to map or draw.
#include "SceneTestSupport.h"
#include "debug/DebugLines.h"

namespace renderertest {
namespace {

// Each search resumes one character past the start of the last match. The output accumulates over
// a test, so callers compare a count taken before a step with one taken after it.
int Growths(const std::u16string& output) {
  int count = 0;
  const std::u16string line = u"Had to expand the debug buffer\n";
  for (auto at = output.find(line); at != std::u16string::npos; at = output.find(line, at + 1)) ++count;
  return count;
}

// Reads the size from the buffer's own description, so the capacity that DebugLines reports is
// checked against the real allocation.
UINT ByteWidth(ID3D11Buffer* buffer) {
  D3D11_BUFFER_DESC desc{};
  buffer->GetDesc(&desc);
  return desc.ByteWidth;
}

TEST_F(RendererTest, TheDebugBufferGrowsAndIsReused) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  ComPtr<Rendering::IDebugLines> made;
  EXPECT_EQ(system->CreateDebugLines(nullptr), E_POINTER);
  ASSERT_EQ(system->CreateDebugLines(made.GetAddressOf()), S_OK);
  // The cast down to the implementation class gives access to its capacity, buffer and vertex
  // count.
  auto* lines = static_cast<DebugLines*>(made.Get());
  EXPECT_EQ(lines->Capacity(), 0u);
  EXPECT_EQ(lines->Buffer(), nullptr);

  std::vector<DebugLineVertex> vertices(500);
  // Each vertex carries its index in both halves, so a vertex copied to the wrong place shows in
  // the byte comparison below.
  for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = {{float(i), 1, 2}, {0.5f, 0.25f, float(i)}};
  // The cases share one object and must run in this order, since each starts from the capacity the
  // last one left: 0 gives max(0, 100) = 100, then max(200, 150) = 200, then max(400, 500) = 500.
  // Counts of 300 and 0 fit in 500, so they reuse the buffer.
  struct Case {
    UINT32 count, capacity;
    bool grows;
  } cases[] = {{100, 100, true}, {150, 200, true}, {500, 500, true}, {300, 500, false}, {0, 500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const int before = Growths(DebugOutput());
    ASSERT_EQ(lines->SetLines(c.count, vertices.data()), S_OK);
    EXPECT_EQ(Growths(DebugOutput()), before + (c.grows ? 1 : 0));
    EXPECT_EQ(lines->Capacity(), c.capacity);
    EXPECT_EQ(lines->VertexCount(), c.count);
    ASSERT_NE(lines->Buffer(), nullptr);
    // A vertex is six floats, 24 bytes, and the buffer is sized by capacity, not by count: 150
    // vertices occupy a buffer of 200 * 24 = 4800 bytes.
    EXPECT_EQ(ByteWidth(lines->Buffer()), c.capacity * 24);
  }
  // The vertices as given; a list without vertices changes nothing.
  ASSERT_EQ(lines->SetLines(300, vertices.data()), S_OK);
  const auto bytes = ReadBack(system, lines->Buffer());
  // The buffer still has room for 500 vertices, so the read may return more than the 7200 bytes in
  // use.
  ASSERT_GE(bytes.size(), 300u * 24);
  EXPECT_EQ(std::memcmp(bytes.data(), vertices.data(), 300 * 24), 0);
  EXPECT_EQ(lines->SetLines(5, nullptr), E_INVALIDARG);
  EXPECT_EQ(lines->VertexCount(), 300u);

  // A failed map leaves nothing to draw; the buffer stays.
  SoftwareDevice::FailCall(SoftwareDevice::Call::Map, 1, E_OUTOFMEMORY);
  // Ten vertices fit in the capacity of 500, so no buffer is created and the call gets as far as
  // the failing map.
  EXPECT_EQ(lines->SetLines(10, vertices.data()), E_OUTOFMEMORY);
  EXPECT_EQ(lines->VertexCount(), 0u);
  EXPECT_EQ(lines->Capacity(), 500u);

  // A failed growth leaves no buffer, no capacity and no count.
  SoftwareDevice::FailCall(SoftwareDevice::Call::CreateBuffer, 1, E_OUTOFMEMORY);
  const int reports = Reports();
  // 501 is one more than the capacity, which forces a growth. The temporary vector lives until the
  // call returns, so its pointer stays valid for the copy.
  EXPECT_EQ(lines->SetLines(501, std::vector<DebugLineVertex>(501).data()), E_OUTOFMEMORY);
  EXPECT_GT(Reports(), reports);
  EXPECT_EQ(lines->Buffer(), nullptr);
  EXPECT_EQ(lines->Capacity(), 0u);
  EXPECT_EQ(lines->VertexCount(), 0u);
  // A later list grows from nothing again.
  ASSERT_EQ(lines->SetLines(10, vertices.data()), S_OK);
  // The size starts over from zero, max(0, 10) = 10, with no memory of the 500 held before.
  EXPECT_EQ(lines->Capacity(), 10u);

  void* out = nullptr;
  for (const IID& iid : {uuid_of<IUnknown>(), uuid_of<Rendering::IRenderObject>(), uuid_of<Rendering::IModel>(),
                         uuid_of<Rendering::IDebugLines>()}) {
    ASSERT_EQ(lines->QueryInterface(iid, &out), S_OK);
    // Every successful query added a reference, which is given back here so that made stays the
    // owner.
    static_cast<IUnknown*>(out)->Release();
  }
  EXPECT_EQ(lines->QueryInterface(uuid_of<Rendering::IStaticModel>(), &out), E_NOINTERFACE);
  ComPtr<Rendering::IRenderSystem> owner;
  ASSERT_EQ(lines->GetRenderSystem(owner.GetAddressOf()), S_OK);
  EXPECT_EQ(owner.Get(), static_cast<Rendering::IRenderSystem*>(system));
}

TEST_F(RendererTest, LinesWithoutABufferDrawNothing) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  ComPtr<Rendering::IScene> scene;
  ASSERT_EQ(system->CreateScene(scene.GetAddressOf()), S_OK);
  ASSERT_EQ(system->AddScene(scene.Get(), 0), S_OK);
  auto camera = NewCamera(system, Viewport(0, 0, 100, 100), Translation(0, 0, 10));
  SceneHandle handle = 0;
  ASSERT_EQ(scene->AddCamera(camera.Get(), &handle), S_OK);
  ComPtr<Rendering::IDebugLines> lines;
  ASSERT_EQ(system->CreateDebugLines(lines.GetAddressOf()), S_OK);
  const Rendering::Float4x3 world = Identity();
  ASSERT_EQ(scene->AddDebugLines(lines.Get(), &world, &handle), S_OK);
  std::vector<DebugLineVertex> vertices(7);
  SoftwareDevice::FailCall(SoftwareDevice::Call::CreateBuffer, 1, E_OUTOFMEMORY);
  // The very first growth fails, so the scene holds an object that has never had a buffer.
  EXPECT_EQ(lines->SetLines(7, vertices.data()), E_OUTOFMEMORY);
  SoftwareDevice::ClearFrameLog();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  // An object without a buffer is skipped and the frame still succeeds.
  EXPECT_TRUE(Draws().empty());
  ASSERT_EQ(lines->SetLines(7, vertices.data()), S_OK);
  SoftwareDevice::ClearFrameLog();
  ASSERT_EQ(system->RenderFrame(), S_OK);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  // An odd last vertex makes no segment of the line list.
  EXPECT_EQ(draws[0].topology, D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
  // The count is passed on unrounded: seven vertices give three segments and one left over.
  EXPECT_EQ(draws[0].vertexCount, 7u);
  ASSERT_EQ(draws[0].vertexBuffers.size(), 1u);
  EXPECT_EQ(draws[0].vertexBuffers[0].stride, 24u);
}

}  // namespace
}  // namespace renderertest
