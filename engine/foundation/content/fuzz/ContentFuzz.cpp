// Content files through CreateContentManager: Load, every record walked
// through its getters, Save, and the saved file loaded again, which must
// work and hold the same tree. Named sets and documents keep no member
// order, so trees are compared by a digest that sorts what has none.
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Content.h"
#include "foundation/Value.h"
#include "foundation/content/ContentManager.h"
#include "win32/Bstr.h"
#include "win32/ComPtr.h"
#include "win32/Loader.h"
#include "win32/Text.h"

using namespace Content;

namespace {

// Inputs over 256 KiB are skipped whole, not cut, so what runs is exactly what the fuzzer made.
constexpr std::size_t kMaxInput = 256 * 1024;

// A broken expectation is a finding: say where, then crash as the fuzzer expects.
void Check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

// A folder of this process's own, removed at the end.
const std::filesystem::path& Folder() {
  // The path is allocated once and deliberately not freed: the exit handler below calls Folder()
  // again and must still find it, whatever the order in which statics are torn down. The process
  // id in the name keeps fuzzers running side by side out of each other's files.
  static const std::filesystem::path* const folder = [] {
    const auto* path = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                                 ("quorvel-content-fuzz-" + std::to_string(getpid())));
    std::filesystem::create_directories(*path);
    // Runs at normal exit only. std::abort skips exit handlers, so after a failed Check the folder
    // and its files stay on disk.
    std::atexit([] {
      // With an error_code, remove_all reports a file system error instead of throwing out of an
      // exit handler, which would terminate the process.
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return path;
  }();
  return *folder;
}

std::u16string Wide(const std::filesystem::path& path) { return Utf8ToUtf16(path.string()); }

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The HRESULT is dropped because the pointer carries the answer: a refused interface leaves it
// null, and callers test it in their if conditions.
template <typename I>
ComPtr<I> As(IContent* content) {
  ComPtr<I> typed;
  content->QueryInterface(uuid_of<I>(), reinterpret_cast<void**>(typed.GetAddressOf()));
  return typed;
}

// Declared ahead because Walk and WalkContainer call each other.
void Walk(IContent* content, int depth);

void WalkTexture(IContentTextureData* t) {
  UINT32 format = 0;
  UINT8 bpp = 0;
  UINT64 size = 0;
  Check(t->GetFormat(&format) == S_OK && t->GetBytesPerPixel(&bpp) == S_OK && t->GetSize(&size) == S_OK);
  // The size holds one dimension in each 32-bit half. 3 in the low half and 2 in the high half at
  // 4 bytes per pixel give 4 x 3 x 2 = 24. Widening bpp first makes both multiplications 64-bit.
  const UINT64 bytes = UINT64{bpp} * static_cast<UINT32>(size) * static_cast<UINT32>(size >> 32);
  void* pixels = nullptr;
  // GetPixels takes a 32-bit count, so larger products are not asked for. A refusal from GetPixels
  // is accepted; once it succeeds, ReadPixels must succeed for the same count and return the same
  // bytes.
  if (bytes <= 0xFFFFFFFFu && t->GetPixels(static_cast<UINT32>(bytes), &pixels) == S_OK) {
    // One byte more, so that even an empty texture has a destination.
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(bytes) + 1);
    Check(t->ReadPixels(static_cast<UINT32>(bytes), copy.data(), 0) == S_OK);
    // The comparison stops before the spare byte, which ReadPixels was not asked to fill.
    Check(std::equal(copy.begin(), copy.end() - 1, static_cast<const std::uint8_t*>(pixels)));
  }
}

void WalkVertices(IContentVertexData* v) {
  UINT32 vertexCount = 0, triangleCount = 0, count = 0, indexCount = 0;
  UINT16 stride = 0;
  void* vertices = nullptr;
  UINT32* indices = nullptr;
  Check(v->GetVertexCount(&vertexCount) == S_OK && v->GetTriangleCount(&triangleCount) == S_OK);
  Check(v->GetStride(&stride) == S_OK);
  // With no vertices or a zero stride, the index below would be 0 - 1 and wrap to a huge offset.
  if (v->GetVertices(&count, &vertices) == S_OK && count && stride) {
    // Touches the last byte the count and stride promise, so a block shorter than that shows up
    // under a memory checker: 3 vertices of stride 4 read byte 11. The volatile sink keeps the
    // compiler from dropping the read.
    volatile std::uint8_t sink = static_cast<const std::uint8_t*>(vertices)[std::size_t{count} * stride - 1];
    (void)sink;
  }
  if (v->GetIndices(&indexCount, &indices) == S_OK) {
    // A loaded mesh never names a vertex it does not have.
    for (UINT32 i = 0; i < indexCount; ++i) Check(indices[i] < vertexCount);
  }
}

// Results are ignored on purpose: a getter may refuse a record, and the point is only that none of
// the calls misbehaves. Count and data are scratch, overwritten from call to call.
void WalkBones(IContentVertexBoneData* b) {
  UINT16 influences = 0;
  UINT32 count = 0, size = 0;
  const void* data = nullptr;
  b->GetInfluencesPerVertex(&influences);
  b->GetEntryCount(&count);
  b->GetEntrySize(&size);
  b->GetEntries(&count, &data);
  b->GetAllPlanes(&count, &data);
  HRESULT(IContentVertexBoneData::*const planes[])
  (UINT32*, const void**) = {&IContentVertexBoneData::GetPlane0, &IContentVertexBoneData::GetPlane1,
                             &IContentVertexBoneData::GetPlane2, &IContentVertexBoneData::GetPlane3,
                             &IContentVertexBoneData::GetPlane4};
  for (auto plane : planes) (b->*plane)(&count, &data);
}

void WalkAnimation(IContentAnimationData* a) {
  UINT32 tracks = 0, matrixSize = 0;
  a->GetTrackCount(&tracks);
  a->GetMatrixSize(&matrixSize);
  const FLOAT duration = a->GetDuration();
  // The start, a fixed time, the middle of the clip, a time before it and one absurdly far past
  // it. The duration comes from the record, so half of it can be as odd as the input. Sample may
  // refuse a time, but what it returns must be readable to the last matrix.
  for (const FLOAT time : {0.0f, 0.6f, duration / 2, -1.0f, 1e30f}) {
    UINT32 count = 0;
    const Float4x4* sampled = nullptr;
    if (a->Sample(&count, &sampled, &time) == S_OK && count) {
      volatile float sink = sampled[count - 1].m[3][3];
      (void)sink;
    }
  }
}

// Recurses into named sets and arrays; for other kinds both casts give null and nothing happens.
void WalkContainer(IContent* content, int depth) {
  if (auto set = As<IContentNamedSet>(content)) {
    UINT32 count = 0;
    Check(set->GetCount(&count) == S_OK);
    for (UINT32 i = 0; i < count; ++i) {
      UINT16 length = 0;
      char* name = nullptr;
      Check(set->GetName(i, &length, &name) == S_OK);
      ComPtr<IContent> child;
      // A name that GetName lists must also be found by Get. The length goes with it because names
      // can contain NUL bytes. The name belongs to the caller, and is freed only after this lookup
      // has read it.
      Check(set->Get(length, name, child.GetAddressOf()) == S_OK);
      CoTaskMemFree(name);
      Walk(child.Get(), depth + 1);
    }
  } else if (auto array = As<IContentArray>(content)) {
    UINT32 count = 0;
    Check(array->GetCount(&count) == S_OK);
    for (UINT32 i = 0; i < count; ++i) {
      ComPtr<IContent> child;
      Check(array->GetAt(i, child.GetAddressOf()) == S_OK);
      Walk(child.Get(), depth + 1);
    }
  }
}

void Walk(IContent* content, int depth) {
  // Loading is expected to refuse deep nesting, so reaching depth 1000 is a finding and stops the
  // walk before the stack runs out.
  Check(content != nullptr && depth < 1000);
  GUID type{};
  Check(content->GetTypeId(&type) == S_OK);
  BSTR name = nullptr;
  if (content->GetTypeName(&name) == S_OK) SysFreeString(name);
  UINT64 size = 0;
  // Records above 64 MiB (64 x 2^20 = 67,108,864 bytes) are not serialized, which bounds the
  // memory for one input. The buffer has exactly the reported size, so a writer that goes past it
  // leaves the allocation.
  if (content->GetSerializedSize(&size) == S_OK && size <= (64u << 20)) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    Check(content->Serialize(size, bytes.data()) == S_OK);
  }
  if (auto t = As<IContentTextureData>(content)) WalkTexture(t.Get());
  if (auto v = As<IContentVertexData>(content)) WalkVertices(v.Get());
  if (auto b = As<IContentVertexBoneData>(content)) WalkBones(b.Get());
  if (auto a = As<IContentAnimationData>(content)) WalkAnimation(a.Get());
  if (auto d = As<IContentBinaryData>(content)) {
    GUID kind{};
    UINT64 bytes = 0;
    const void* data = nullptr;
    d->GetKind(&kind);
    d->GetData(&bytes, &data);
  }
  if (auto s = As<IContentSkeletonData>(content)) {
    UINT32 count = 0;
    const Float4x4* bones = nullptr;
    s->GetBones(&count, &bones);
  }
  if (auto s = As<IContentSerializedData>(content)) {
    Serialization::Value value;
    s->GetValue(&value);
  }
  WalkContainer(content, depth);
}

// Each record's type and bytes; a named set's entries sorted by name, a
// document (whose members have no order) by its size alone.
std::string Digest(IContent* content) {
  GUID type{};
  Check(content->GetTypeId(&type) == S_OK);
  std::string digest(reinterpret_cast<const char*>(&type), sizeof type);
  if (auto set = As<IContentNamedSet>(content)) {
    std::vector<std::string> entries;
    UINT32 count = 0;
    Check(set->GetCount(&count) == S_OK);
    for (UINT32 i = 0; i < count; ++i) {
      UINT16 length = 0;
      char* name = nullptr;
      Check(set->GetName(i, &length, &name) == S_OK);
      ComPtr<IContent> child;
      Check(set->Get(length, name, child.GetAddressOf()) == S_OK);
      // The entry carries its child's whole digest, so a difference at any depth reaches the
      // root's digest.
      entries.push_back(std::string(name, length) + '=' + Digest(child.Get()));
      CoTaskMemFree(name);
    }
    std::sort(entries.begin(), entries.end());
    // The length prefix keeps neighbouring entries from running together: without it, different
    // splits of the same characters could give equal digests.
    for (const auto& e : entries) digest += '{' + std::to_string(e.size()) + ':' + e + '}';
    return digest;
  }
  if (auto array = As<IContentArray>(content)) {
    UINT32 count = 0;
    Check(array->GetCount(&count) == S_OK);
    for (UINT32 i = 0; i < count; ++i) {
      ComPtr<IContent> child;
      Check(array->GetAt(i, child.GetAddressOf()) == S_OK);
      const std::string d = Digest(child.Get());
      // Arrays are not sorted, since element order is part of their content.
      digest += '[' + std::to_string(d.size()) + ':' + d + ']';
    }
    return digest;
  }
  UINT64 size = 0;
  Check(content->GetSerializedSize(&size) == S_OK);
  digest += std::to_string(size);
  // For a document only the size counts: its members may be written in another order, so equal
  // documents can differ in their bytes.
  if (!As<IContentSerializedData>(content)) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    Check(content->Serialize(size, bytes.data()) == S_OK);
    digest += bytes;
  }
  return digest;
}

std::string RootDigest(IContentManager* manager) {
  ComPtr<IContentNamedSet> root;
  Check(manager->GetRoot(root.GetAddressOf()) == S_OK);
  return Digest(root.Get());
}

ComPtr<IContentManager> NewManager() {
  ComPtr<IContentManager> manager;
  Check(CreateContentManager(uuid_of<IContentManager>(), reinterpret_cast<void**>(manager.GetAddressOf())) == S_OK);
  return manager;
}

// Loads a file and walks it; true when it loaded.
bool LoadAndWalk(IContentManager* manager, const std::filesystem::path& path) {
  // Failing to load is the normal outcome for arbitrary input and no finding. After a success, a
  // missing root is one.
  if (manager->Load(Wide(path).c_str()) != S_OK) return false;
  ComPtr<IContentNamedSet> root;
  Check(manager->GetRoot(root.GetAddressOf()) == S_OK);
  Walk(root.Get(), 0);
  return true;
}

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The launcher has loaded the compression library before the engine runs.
  Check(LoadLibraryW(u"QuorvelGzip.dll") != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const auto input = Folder() / "input.content";
  const auto saved = Folder() / "saved.content";
  const auto again = Folder() / "again.content";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Load opens it.
  std::ofstream(input, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);

  auto manager = NewManager();
  // A tree that loads but cannot be saved is accepted. Once Save succeeds, the checks below are
  // strict: the saved file must load, give the same digest and save again.
  if (LoadAndWalk(manager.Get(), input) && manager->Save(Wide(saved).c_str()) == S_OK) {
    auto second = NewManager();
    Check(LoadAndWalk(second.Get(), saved));
    Check(RootDigest(second.Get()) == RootDigest(manager.Get()));
    Check(second->Save(Wide(again).c_str()) == S_OK);
    // Only the sizes are compared, because set entries and document members may come out in
    // another order on the second save.
    Check(ReadAll(saved).size() == ReadAll(again).size());
    // Content objects hold counted references to their manager, so a manager that still held its
    // tree could be kept alive by it. Both managers are therefore cleared before their pointers go
    // out of scope.
    second->Clear();
  }
  manager->Clear();
  return 0;
}
