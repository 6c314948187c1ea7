/*
 * Checks the binary shader format, the text descriptions it is made from, the command-line tool
 * and the shader files of the build. The format tests stay in memory: they write and read back,
 * offer shaders that must be refused, and damage a good file in chosen places. The tool test runs
 * the executable on files in a temporary directory and reads its output through the same reader.
 * The last test takes its device from the fixture and pairs built files with vertex layouts. Case
 * tables carry a text that is streamed into failures, so a failing row can be told from its
 * neighbours.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include "D3D11TestSupport.h"

namespace {

using namespace d3d11test;
using ShaderFile::ComponentType;
using ShaderFile::Kind;

// Reads in binary mode so that no byte is translated. A file that cannot be opened yields an empty
// vector rather than an error, so a missing shader shows up later, when the bytes are read or
// handed to the device.
std::vector<BYTE> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Recomputes the checksum so that a test can reach the checks behind it.
void Reseal(std::vector<BYTE>& bytes) {
  // FNV-1a in 32 bits: each byte is xored in before the multiplication, and the product wraps.
  // Swapping the two steps gives a different sum.
  UINT32 hash = 2166136261u;
  // The sum starts at offset 16, so the bytes before it, including the sum's own place at 12 to
  // 15, do not affect it.
  for (std::size_t i = 16; i < bytes.size(); ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  // Stored with the low byte first: a hash of 0x11223344 becomes 44 33 22 11.
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<BYTE>(hash >> (8 * i));
}

TEST(ShaderFile, WritesAndReadsBack) {
  const ShaderFile::Shader shader{
      Kind::Vertex,
      "QuorvelStaticVS",
      {In("POSITION", 0, ComponentType::Float, 3), In("MATERIALID", 0, ComponentType::UInt, 1),
       In("SV_VertexID", 0, ComponentType::UInt, 1)}};
  std::vector<BYTE> bytes;
  // No error text is asked for here, so the call also shows that a null error pointer is accepted
  // when writing succeeds.
  ASSERT_TRUE(ShaderFile::Write(shader, &bytes, nullptr));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QSHD");
  ShaderFile::Shader back;
  std::string error;
  ASSERT_TRUE(ShaderFile::Read(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back.kind, Kind::Vertex);
  EXPECT_EQ(back.name, "QuorvelStaticVS");
  // Must be an ASSERT, because the lines below index into inputs and a shorter list would be read
  // past its end.
  ASSERT_EQ(back.inputs.size(), 3u);
  EXPECT_EQ(back.inputs[1].semantic, "MATERIALID");
  EXPECT_EQ(back.inputs[1].type, ComponentType::UInt);
  EXPECT_EQ(back.inputs[0].components, 3);
  // SV_VertexID counts as a system value while POSITION does not.
  EXPECT_TRUE(back.inputs[2].IsSystemValue());
  EXPECT_FALSE(back.inputs[0].IsSystemValue());
}

TEST(ShaderFile, RefusesWhatItCannotHold) {
  struct Case {
    const char* what;
    ShaderFile::Shader shader;
  };
  // One row for each rule of the writer: a name is needed, the kind must be known, a semantic may
  // not start with a digit, five components are too many, semantics that differ in case alone
  // clash at the same index, and 33 inputs exceed the limit.
  const Case cases[] = {
      {"empty name", {Kind::Pixel, "", {}}},
      {"kind 9", {static_cast<Kind>(9), "X", {}}},
      {"bad semantic", {Kind::Vertex, "X", {In("1POS", 0, ComponentType::Float, 3)}}},
      {"five components", {Kind::Vertex, "X", {In("POS", 0, ComponentType::Float, 5)}}},
      {"duplicate in another case",
       {Kind::Vertex, "X", {In("POSITION", 0, ComponentType::Float, 3), In("position", 0, ComponentType::Float, 3)}}},
      {"33 inputs", {Kind::Vertex, "X", std::vector<ShaderFile::Input>(33, In("A", 0, ComponentType::Float, 1))}},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so the error text checked below can only come from this call.
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_FALSE(ShaderFile::Write(c.shader, &bytes, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(ShaderFile, ReadRefusesDamagedBytes) {
  std::vector<BYTE> good;
  // The smallest useful file: a one-letter name and a single input. Its short name fixes the
  // offsets that the cases below patch by hand.
  ASSERT_TRUE(ShaderFile::Write({Kind::Pixel, "P", {In("TEXCOORD", 0, ComponentType::Float, 2)}}, &good, nullptr));
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // 17 bytes, one more than the 16 that precede the summed part, so this row is not merely too
  // short for a header.
  cases.push_back({"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!'}});
  auto truncated = good;
  truncated.pop_back();
  cases.push_back({"one byte short", truncated});
  auto trailing = good;
  // The stored size still describes the file without this byte.
  trailing.push_back(0);
  cases.push_back({"one byte more", trailing});
  auto flipped = good;
  // Not resealed on purpose: the last byte lies in the summed part, so the stored checksum no
  // longer fits it.
  flipped.back() ^= 1;
  cases.push_back({"changed byte", flipped});
  auto version = good;
  // Offsets 4 and 6 lie before the summed part, so this case and the next keep a matching checksum
  // without a call to Reseal.
  version[4] = 2;
  cases.push_back({"version 2", version});
  auto kind = good;
  kind[6] = 7;
  cases.push_back({"kind 7", kind});
  // Size field and checksum are both brought up to date here, which leaves the surplus byte itself
  // as the thing to refuse.
  auto trailingSealed = good;
  trailingSealed.push_back(0);
  // Patches just the low byte of the size, which is enough while the file stays below 256 bytes.
  // It must follow the push_back, since it stores the new length.
  trailingSealed[8] = static_cast<BYTE>(trailingSealed.size());
  Reseal(trailingSealed);
  cases.push_back({"trailing bytes with a good checksum", trailingSealed});
  auto count = good;
  // Offset 16 holds the name's length, 17 the letter and 18 the count. Claiming five inputs where
  // one is stored makes a reader that believes the count run past the end.
  count[16 + 1 + 1] = 5;  // input count after the one-letter name
  Reseal(count);
  cases.push_back({"more inputs than stored", count});
  for (const Case& c : cases) {
    ShaderFile::Shader out;
    std::string error;
    EXPECT_FALSE(ShaderFile::Read(c.bytes.data(), c.bytes.size(), &out, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(ShaderFile, ParsesTheToolsTextAndNamesBadLines) {
  ShaderFile::Shader shader;
  std::string error;
  // Covers comments on their own line and after an input, a semantic index other than 0, and the
  // types float, uint and int with their component counts.
  ASSERT_TRUE(
      ShaderFile::ParseSource("# sprite\nkind vertex\nname QuorvelSpriteVS\n"
                              "input POSITION 0 float3   # quad corner\n"
                              "input TRANSFORM 2 float4\ninput BONE_INDEX 1 uint\ninput SIGNED 0 int2\n",
                              &shader, &error))
      << error;
  EXPECT_EQ(shader.name, "QuorvelSpriteVS");
  ASSERT_EQ(shader.inputs.size(), 4u);
  EXPECT_EQ(shader.inputs[1].semanticIndex, 2u);
  EXPECT_EQ(shader.inputs[2].type, ComponentType::UInt);
  EXPECT_EQ(shader.inputs[3].type, ComponentType::SInt);
  // The digit at the end of the type is the component count: int2 gives SInt with 2 components.
  EXPECT_EQ(shader.inputs[3].components, 2);

  struct Case {
    const char* text;
    const char* expected;
  };
  // Mistakes within a line are reported with its number, counted from 1. A missing kind or name
  // belongs to no line and is reported in words. In the last row the type differs, float against
  // float2, yet the inputs clash because semantic and index are the same.
  const Case cases[] = {
      {"kind vertex\nname A\ninput POSITION 0 float5\n", "line 3"},
      {"kind vertex\nname A\nshade nicely\n", "line 3"},
      {"kind vertex\nkind pixel\n", "line 2"},
      {"kind tessellation\n", "line 1"},
      {"kind vertex\nname A\ninput POSITION x float3\n", "line 3"},
      {"kind vertex\nname A\ninput POSITION -1 float3\n", "line 3"},
      {"name A\n", "no kind"},
      {"kind pixel\n", "no name"},
      {"kind vertex\nname A\ninput P 0 float\ninput P 0 float2\n", "twice"},
  };
  // The shader and error from above are reused. What a refused text leaves in shader is not looked
  // at, just the result and the message.
  for (const Case& c : cases) {
    EXPECT_FALSE(ShaderFile::ParseSource(c.text, &shader, &error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave " << error;
  }
}

TEST(ShaderTool, WritesAFileTheDeviceAcceptsAndRefusesBadInput) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("quorvel-shader-tool-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto good = dir / "Good.shader", bad = dir / "Bad.shader";
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before the
  // tool opens the file.
  std::ofstream(good) << "kind geometry\nname G\ninput SV_Position 0 float4\n";
  std::ofstream(bad) << "kind geometry\nname G\ninput SV_Position 0 vector4\n";
  const std::string tool = QUORVEL_SHADER_TOOL;
  EXPECT_EQ(std::system((tool + " " + good.string() + " " + (dir / "Good.cso").string()).c_str()), 0);
  // The tool explains the failure on stderr, which is sent away to keep the test log short.
  EXPECT_NE(std::system((tool + " " + bad.string() + " " + (dir / "Bad.cso").string() + " 2>/dev/null").c_str()), 0);
  // The description is parsed before any output is opened, so a refused one leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "Bad.cso"));
  // The relative x.cso is never created, because the tool gives up when it cannot open its input.
  EXPECT_NE(std::system((tool + " " + (dir / "Missing.shader").string() + " x.cso 2>/dev/null").c_str()), 0);

  const std::vector<BYTE> bytes = ReadFile(dir / "Good.cso");
  ShaderFile::Shader shader;
  ASSERT_TRUE(ShaderFile::Read(bytes.data(), bytes.size(), &shader, nullptr));
  EXPECT_EQ(shader.kind, Kind::Geometry);
  std::filesystem::remove_all(dir);
}

// The compiled shaders the build ships, created with the input layouts the
// renderer's passes use.
class BuiltShaders : public DeviceTest {};

// Creates each vertex shader together with an input layout, then the pixel shaders and the
// geometry shader. Two calls are expected to fail: a layout with too few bone elements, and a
// geometry shader passed off as a pixel shader.
TEST_F(BuiltShaders, LoadWithTheRenderersLayouts) {
  using E = D3D11_INPUT_ELEMENT_DESC;
  constexpr auto V = D3D11_INPUT_PER_VERTEX_DATA;
  constexpr auto I = D3D11_INPUT_PER_INSTANCE_DATA;
  // The fifth value is the byte offset and follows from the sizes before it: 12 for the position,
  // 12 for the normal and 8 for the texture coordinate put MATERIALID at 32.
  const std::vector<E> staticLayout = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0},
                                       {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, V, 0},
                                       {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, V, 0},
                                       {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 32, V, 0}};
  const std::vector<E> outline = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0},
                                  {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, V, 0}};
  const std::vector<E> debug = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0},
                                {"COLOR", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, V, 0}};
  // Starts with the four static elements and adds two for each influence, so the first 4 + 2n
  // elements form the layout for n influences. The order of the pushes matters, since the variants
  // below are cut as prefixes.
  std::vector<E> skinned = staticLayout;
  for (UINT k = 0; k < 5; ++k) {
    // Influence k has its own vertex buffer slot, k + 1, with the index at byte 0 and the weight
    // at byte 4. Slot 0 stays with the static data.
    skinned.push_back({"BONE_INDEX", k, DXGI_FORMAT_R32_UINT, k + 1, 0, V, 0});
    skinned.push_back({"BONE_WEIGHT", k, DXGI_FORMAT_R32_FLOAT, k + 1, 4, V, 0});
  }
  // Slot 0 advances per vertex and slot 1 per instance, with a step rate of 1. The three transform
  // rows take 16 bytes each, so the colour begins at 48.
  const std::vector<E> particle = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0},
                                   {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, V, 0},
                                   {"TRANSFORM", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, I, 1},
                                   {"TRANSFORM", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 16, I, 1},
                                   {"TRANSFORM", 2, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 32, I, 1},
                                   {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 48, I, 1}};
  // Differs from the particle layout by TEX_RECT at 48, which moves the colour to 64.
  const std::vector<E> sprite = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0},
                                 {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, V, 0},
                                 {"TRANSFORM", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, I, 1},
                                 {"TRANSFORM", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 16, I, 1},
                                 {"TRANSFORM", 2, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 32, I, 1},
                                 {"TEX_RECT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 48, I, 1},
                                 {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 64, I, 1}};
  const std::vector<E> fullscreen = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, V, 0},
                                     {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, V, 0}};
  // The file string serves twice: as the file's name without extension and as the shader name
  // expected inside it.
  struct VertexCase {
    const char* file;
    std::vector<E> layout;
  };
  // The skinned rows take 6, 8, 10, 12 and then all 14 elements, for one to five influences.
  const VertexCase vertexShaders[] = {
      {"QuorvelStaticVS", staticLayout},
      {"QuorvelStaticOutlineVS", outline},
      {"QuorvelStaticDebugVS", debug},
      {"QuorvelSkinnedVS1", {skinned.begin(), skinned.begin() + 6}},
      {"QuorvelSkinnedVS2", {skinned.begin(), skinned.begin() + 8}},
      {"QuorvelSkinnedVS3", {skinned.begin(), skinned.begin() + 10}},
      {"QuorvelSkinnedVS4", {skinned.begin(), skinned.begin() + 12}},
      {"QuorvelSkinnedVS5", skinned},
      {"ParticleVS", particle},
      {"QuorvelSpriteVS", sprite},
      {"FullscreenSpriteVS", fullscreen},
  };
  const std::filesystem::path dir = QUORVEL_SHADER_DIR;
  for (const VertexCase& c : vertexShaders) {
    const auto bytes = ReadFile(dir / (std::string(c.file) + ".cso"));
    ComPtr<ID3D11VertexShader> vs;
    ComPtr<ID3D11InputLayout> layout;
    EXPECT_EQ(device->CreateVertexShader(bytes.data(), bytes.size(), nullptr, vs.GetAddressOf()), S_OK) << c.file;
    // The layout is checked against the inputs recorded in the same bytes that made the shader, so
    // both calls get the whole file.
    EXPECT_EQ(device->CreateInputLayout(c.layout.data(), static_cast<UINT>(c.layout.size()), bytes.data(), bytes.size(),
                                        layout.GetAddressOf()),
              S_OK)
        << c.file;
    // Ties the name stored in the file to its file name, which catches a build step that wrote one
    // shader under another's name.
    EXPECT_EQ(SoftwareDevice::ShaderName(vs.Get()), c.file);
  }
  // The skinned variants read exactly their own influences.
  const auto fourBones = ReadFile(dir / "QuorvelSkinnedVS4.cso");
  ComPtr<ID3D11InputLayout> layout;
  // Ten elements are 4 + 2 * 3, three influences, while this shader reads four. The missing fourth
  // pair must make the call fail.
  EXPECT_EQ(device->CreateInputLayout(skinned.data(), 10, fourBones.data(), fourBones.size(), layout.GetAddressOf()),
            E_INVALIDARG);

  for (const char* file : {"QuorvelStaticPS", "QuorvelStaticOutlinePS", "QuorvelStaticDebugPS", "QuorvelSkinnedPS",
                           "ParticlePS", "QuorvelSpritePS", "FullscreenSpritePS", "FullscreenBlurSpritePS"}) {
    const auto bytes = ReadFile(dir / (std::string(file) + ".cso"));
    ComPtr<ID3D11PixelShader> ps;
    EXPECT_EQ(device->CreatePixelShader(bytes.data(), bytes.size(), nullptr, ps.GetAddressOf()), S_OK) << file;
  }
  const auto water = ReadFile(dir / "WaterPlaneGS.cso");
  ComPtr<ID3D11GeometryShader> gs;
  EXPECT_EQ(device->CreateGeometryShader(water.data(), water.size(), nullptr, gs.GetAddressOf()), S_OK);
  ComPtr<ID3D11PixelShader> wrongKind;
  // The bytes are valid, as the call above shows, so the refusal rests on the kind stored in them.
  EXPECT_EQ(device->CreatePixelShader(water.data(), water.size(), nullptr, wrongKind.GetAddressOf()), E_INVALIDARG);
}

}  // namespace
