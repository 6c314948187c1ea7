// Compiled shader loading through the render system's loader facet and the
// model passes' ShaderLoad functions.
#include <filesystem>
#include <fstream>
#include "RendererTestSupport.h"
#include "d3d11/ShaderFile.h"
#include "shaders/ShaderLoad.h"
#include "win32/Text.h"

namespace renderertest {
namespace {

// The offsets follow the sizes: 12 bytes of position, 12 of normal, 8 of texture coordinates and 4
// of material index make a vertex of 36 bytes. Callers pass the element count themselves, and a
// count of 2 offers the position and normal alone.
const D3D11_INPUT_ELEMENT_DESC kStaticLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

class ShaderTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    system = Start();
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->GetShaderLoader(loader.GetAddressOf()), S_OK);
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder, which TearDown deletes whole.
    dir = std::filesystem::temp_directory_path() / ("quorvel-shaders-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // The loader is a facet of the render system, so its reference goes before the base class
    // takes that system down.
    loader = nullptr;
    std::filesystem::remove_all(dir);
    RendererTest::TearDown();
  }
  // A file in our compiled format, or any bytes.
  std::u16string Write(const std::string& name, const std::vector<BYTE>& bytes) {
    const auto path = dir / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Utf8ToUtf16(path.string());
  }
  // Wraps an empty body in the compiled format, with the name stored inside and used for the file
  // too; that stored name is what ShaderName later reads back from the created shader.
  std::u16string Compiled(const std::string& name, ShaderFile::Kind kind) {
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_TRUE(ShaderFile::Write(ShaderFile::Shader{kind, name, {}}, &bytes, &error)) << error;
    return Write(name + ".cso", bytes);
  }

  RenderSystem* system = nullptr;
  ComPtr<Rendering::IShaderLoader> loader;
  std::filesystem::path dir;
};

// The order of the checks shows in calls with two faults: all null gives E_POINTER, not
// E_INVALIDARG, and a missing pixel file without an out pointer gives E_POINTER as well.
TEST_F(ShaderTest, ArgumentsAreCheckedBeforeTheFile) {
  const std::u16string vs = ShaderPath("QuorvelStaticVS.cso");
  const std::u16string missing = ShaderPath("Missing.cso");
  ComPtr<ID3D11VertexShader> shader;
  ComPtr<ID3D11InputLayout> layout;
  ComPtr<ID3D11PixelShader> pixel;
  struct Case {
    const char* name;
    HRESULT got, expected;
  };
  // The calls run while this array is filled, top to bottom, so the loop below compares results
  // already collected. The loader turns a missing file into E_INVALIDARG, whereas ShaderLoad
  // passes on the Windows code for a file not found.
  const Case cases[] = {
      {"no shader out", loader->LoadVertexShader(vs.c_str(), kStaticLayout, 4, nullptr, layout.GetAddressOf()),
       E_POINTER},
      {"no layout out", loader->LoadVertexShader(vs.c_str(), kStaticLayout, 4, shader.GetAddressOf(), nullptr),
       E_POINTER},
      {"null out before a null path", loader->LoadVertexShader(nullptr, nullptr, 0, nullptr, nullptr), E_POINTER},
      {"no elements", loader->LoadVertexShader(vs.c_str(), nullptr, 4, shader.GetAddressOf(), layout.GetAddressOf()),
       E_INVALIDARG},
      {"zero elements",
       loader->LoadVertexShader(vs.c_str(), kStaticLayout, 0, shader.GetAddressOf(), layout.GetAddressOf()),
       E_INVALIDARG},
      {"null path", loader->LoadVertexShader(nullptr, kStaticLayout, 4, shader.GetAddressOf(), layout.GetAddressOf()),
       E_INVALIDARG},
      {"missing vertex",
       loader->LoadVertexShader(missing.c_str(), kStaticLayout, 4, shader.GetAddressOf(), layout.GetAddressOf()),
       E_INVALIDARG},
      {"pixel, no out", loader->LoadPixelShader(missing.c_str(), nullptr), E_POINTER},
      {"pixel, missing", loader->LoadPixelShader(missing.c_str(), pixel.GetAddressOf()), E_INVALIDARG},
      {"pixel, null path", loader->LoadPixelShader(nullptr, pixel.GetAddressOf()), E_INVALIDARG},
      {"ShaderLoad, missing", ShaderLoad::LoadPixelShader(system->Device(), missing.c_str(), pixel.GetAddressOf()),
       MakeHResult(0x80070002u)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  // Argument and path errors go back to the caller alone; the report count must not move.
  EXPECT_EQ(Reports(), 0);
}

// Comparing the stored name shows that the right file reached the device, which S_OK alone would
// not. Vertex, geometry and pixel shaders come from the game's files; hull, domain and compute
// shaders are written here by Compiled.
TEST_F(ShaderTest, EveryKindLoads) {
  ComPtr<ID3D11VertexShader> vertex;
  ComPtr<ID3D11InputLayout> layout;
  ASSERT_EQ(loader->LoadVertexShader(ShaderPath("QuorvelStaticVS.cso").c_str(), kStaticLayout, 4, vertex.GetAddressOf(),
                                     layout.GetAddressOf()),
            S_OK);
  EXPECT_EQ(SoftwareDevice::ShaderName(vertex.Get()), "QuorvelStaticVS");
  EXPECT_NE(layout, nullptr);
  ComPtr<ID3D11GeometryShader> geometry;
  ASSERT_EQ(loader->LoadGeometryShader(ShaderPath("WaterPlaneGS.cso").c_str(), geometry.GetAddressOf()), S_OK);
  EXPECT_EQ(SoftwareDevice::ShaderName(geometry.Get()), "WaterPlaneGS");
  ComPtr<ID3D11PixelShader> pixel;
  ASSERT_EQ(loader->LoadPixelShader(ShaderPath("QuorvelStaticPS.cso").c_str(), pixel.GetAddressOf()), S_OK);
  EXPECT_EQ(SoftwareDevice::ShaderName(pixel.Get()), "QuorvelStaticPS");
  ComPtr<ID3D11HullShader> hull;
  ASSERT_EQ(loader->LoadHullShader(Compiled("TestHS", ShaderFile::Kind::Hull).c_str(), hull.GetAddressOf()), S_OK);
  EXPECT_EQ(SoftwareDevice::ShaderName(hull.Get()), "TestHS");
  ComPtr<ID3D11DomainShader> domain;
  ASSERT_EQ(loader->LoadDomainShader(Compiled("TestDS", ShaderFile::Kind::Domain).c_str(), domain.GetAddressOf()),
            S_OK);
  EXPECT_EQ(SoftwareDevice::ShaderName(domain.Get()), "TestDS");
  ComPtr<ID3D11ComputeShader> compute;
  ASSERT_EQ(loader->LoadComputeShader(Compiled("TestCS", ShaderFile::Kind::Compute).c_str(), compute.GetAddressOf()),
            S_OK);
  EXPECT_EQ(SoftwareDevice::ShaderName(compute.Get()), "TestCS");

  // The same two files go through the ShaderLoad functions, which take the device directly instead
  // of the loader facet.
  ComPtr<ID3D11VertexShader> modelVertex;
  ComPtr<ID3D11InputLayout> modelLayout;
  ASSERT_EQ(ShaderLoad::LoadVertexShader(system->Device(), ShaderPath("QuorvelStaticVS.cso").c_str(), kStaticLayout, 4,
                                         modelVertex.GetAddressOf(), modelLayout.GetAddressOf()),
            S_OK);
  ComPtr<ID3D11PixelShader> modelPixel;
  ASSERT_EQ(ShaderLoad::LoadPixelShader(system->Device(), ShaderPath("QuorvelStaticPS.cso").c_str(),
                                        modelPixel.GetAddressOf()),
            S_OK);
  EXPECT_EQ(Reports(), 0);
}

TEST_F(ShaderTest, FilesThatAreNoShadersFailAtTheDevice) {
  ComPtr<ID3D11PixelShader> pixel;
  // Not our format: the device's refusal, reported once.
  const HRESULT notShader =
      loader->LoadPixelShader(Write("text.cso", {'h', 'i', '!', '\n'}).c_str(), pixel.GetAddressOf());
  // The exact code is left open, as it is the device's to choose; what counts is failure, a null
  // out pointer and one report.
  EXPECT_TRUE(FAILED(notShader));
  EXPECT_EQ(pixel, nullptr);
  EXPECT_EQ(Reports(), 1);
  // A shader of another kind.
  EXPECT_TRUE(FAILED(loader->LoadPixelShader(ShaderPath("QuorvelStaticVS.cso").c_str(), pixel.GetAddressOf())));
  EXPECT_EQ(Reports(), 2);
  // A layout that does not fit the shader's inputs: no shader either.
  ComPtr<ID3D11VertexShader> vertex;
  ComPtr<ID3D11InputLayout> layout;
  // Only POSITION and NORMAL are offered here. The shader file itself is good, yet its pointer
  // must stay null too: shader and layout come as a pair or not at all.
  EXPECT_TRUE(FAILED(loader->LoadVertexShader(ShaderPath("QuorvelStaticVS.cso").c_str(), kStaticLayout, 2,
                                              vertex.GetAddressOf(), layout.GetAddressOf())));
  EXPECT_EQ(vertex, nullptr);
  EXPECT_EQ(layout, nullptr);
  EXPECT_EQ(Reports(), 3);

  // An empty file cannot be mapped: the Windows error, unreported.
  EXPECT_EQ(loader->LoadPixelShader(Write("empty.cso", {}).c_str(), pixel.GetAddressOf()), MakeHResult(0x800703EEu));
  // 0x3EE is 1006, ERROR_FILE_INVALID, which Windows gives for mapping a file of length zero.
  // There is nothing to hand to the device, so the count stays at 3.
  EXPECT_EQ(Reports(), 3);
}

TEST_F(ShaderTest, AFolderPassesTheCheckAndFailsToOpen) {
  // A folder exists, so it gets past the check that turns a missing path into E_INVALIDARG, and
  // the error that comes back is that of the open.
  const std::u16string folder = Utf8ToUtf16(dir.string());
  ComPtr<ID3D11PixelShader> pixel;
  EXPECT_EQ(loader->LoadPixelShader(folder.c_str(), pixel.GetAddressOf()), E_ACCESSDENIED);
  ComPtr<ID3D11VertexShader> vertex;
  ComPtr<ID3D11InputLayout> layout;
  EXPECT_EQ(loader->LoadVertexShader(folder.c_str(), kStaticLayout, 4, vertex.GetAddressOf(), layout.GetAddressOf()),
            E_ACCESSDENIED);
  EXPECT_EQ(Reports(), 0);
}

}  // namespace
}  // namespace renderertest
