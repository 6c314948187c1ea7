/*
 * Checks the content format through its public interfaces, on objects built in memory and on files
 * assembled byte by byte. Writer and the payload helpers make those bytes without the serializers,
 * so the expected layout does not depend on the code being tested. The helpers nest: a payload
 * becomes an entry of a named set, whose own payload can be an entry again, and a whole file is
 * simply the root set's payload. The tests that load or save files go through a ScopedManager with
 * SaveBytes, LoadBytes or Save. The two tests whose files contain textures load the compression
 * library first.
 */
#include <gtest/gtest.h>
#include "ContentTestSupport.h"
#include "win32/Bstr.h"

namespace {

using namespace ContentTest;
using namespace Content;

// A record's type id is the id of its interface, the same value GetTypeId reports, so these
// constants can go straight into hand-made files.
const GUID kNamedSet = uuid_of<IContentNamedSet>();
const GUID kArray = uuid_of<IContentArray>();
const GUID kBinary = uuid_of<IContentBinaryData>();
const GUID kVertex = uuid_of<IContentVertexData>();
const GUID kTexture = uuid_of<IContentTextureData>();
const GUID kAnimation = uuid_of<IContentAnimationData>();
const GUID kSkeleton = uuid_of<IContentSkeletonData>();
const GUID kVertexBone = uuid_of<IContentVertexBoneData>();

// A 16-byte kind, a 64-bit byte count, then the data: 24 bytes plus the data, so 8 data bytes make
// a payload of 32.
Bytes BinaryPayload(const Bytes& data, const GUID& kind = GUID{}) {
  return Writer().Guid(kind).U64(data.size()).Append(data).bytes;
}

// A 32-bit count, then the entries in the order given. Duplicate names are written as they are,
// which the malformed cases rely on.
Bytes NamedSetPayload(const std::vector<std::pair<std::string, std::pair<GUID, Bytes>>>& entries) {
  Writer w;
  w.U32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [name, record] : entries) w.Entry(record.first, name, record.second);
  return w.bytes;
}

// Named sets and arrays in turn, levels deep; the outermost is a named set.
Bytes Nested(int levels) {
  // A lone zero count is a valid empty payload for a named set and for an array alike, so it can
  // end the nest under either type.
  Bytes inner = Writer().U32(0).bytes;
  for (int i = 0; i < levels; ++i) {
    // Even steps wrap the payload in an array and odd steps in a named set. Nested(2) is therefore
    // a set holding "n", an array holding an empty set. Levels must be even for the outermost
    // payload to be a set, which a file's root has to be.
    inner = i % 2 ? NamedSetPayload({{"n", {kArray, inner}}}) : Writer().U32(1).Element(kNamedSet, inner).bytes;
  }
  return inner;
}

using ContentFormat = ContentFileTest;

TEST_F(ContentFormat, ContentGuidsUseTheWindowsByteLayout) {
  // The id starts 20150908-1602-1337. Its first three fields are stored little-endian, so 20150908
  // becomes 08 09 15 20, while the last eight bytes keep their written order.
  const unsigned char expected[16] = {0x08, 0x09, 0x15, 0x20, 0x02, 0x16, 0x37, 0x13,
                                      0xA5, 0xDF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  const GUID id = uuid_of<IContentVertexBoneData>();
  EXPECT_EQ(std::memcmp(&id, expected, 16), 0);
}

TEST_F(ContentFormat, MetaEntryIsSixtySixBytes) {
  ScopedManager manager;
  // Loading null reads no file but leaves an empty root to fill; the Root call below depends on
  // it.
  ASSERT_EQ(manager->Load(nullptr), S_OK);
  auto meta = NewContent<IContentBinaryData>(manager.Get());
  const Bytes eight = {1, 0, 0, 0, 2, 0, 0, 0};
  ASSERT_EQ(meta->Write(eight.size(), eight.data()), S_OK);
  ASSERT_EQ(SetEntry(Root(manager.Get()).Get(), "Meta", meta.Get()), S_OK);
  UINT64 size = 0;
  EXPECT_EQ(Root(manager.Get())->GetSerializedSize(&size), S_OK);
  // 4 for the entry count, 8 + 16 + 2 for the entry's size, type id and name length, 4 for "Meta",
  // 16 + 8 for kind and byte count, and 8 data bytes make 66. The entry's size field says 62
  // because it counts the whole entry, itself included, but not the set's count.
  EXPECT_EQ(size, 66u);
  const Bytes expected =
      Writer().U32(1).U64(62).Guid(kBinary).U16(4).Text("Meta").Guid(GUID{}).U64(8).Append(eight).bytes;
  // An exact comparison works here because a set with one entry has only one possible order.
  EXPECT_EQ(SaveBytes(manager.Get()), expected);

  ScopedManager reader;
  ASSERT_EQ(LoadBytes(reader.Get(), expected), S_OK);
  // The file is no longer needed once loaded: records copy what they keep.
  std::filesystem::remove(File("input.content"));
  auto read = GetEntry<IContentBinaryData>(Root(reader.Get()).Get(), "Meta");
  ASSERT_TRUE(read);
  Bytes out(8);
  UINT64 n = out.size();
  EXPECT_EQ(read->Read(&n, out.data()), S_OK);
  EXPECT_EQ(out, eight);
}

TEST_F(ContentFormat, NamedSetKeepsOneChildPerName) {
  ScopedManager manager;
  auto set = NewContent<IContentNamedSet>(manager.Get());
  auto first = NewContent<IContentBinaryData>(manager.Get());
  auto second = NewContent<IContentArray>(manager.Get());
  ASSERT_EQ(SetEntry(set.Get(), "A", first.Get()), S_OK);
  // Setting a name again replaces its child, even with one of another kind: the count below is 2,
  // and "A" now answers as an array.
  ASSERT_EQ(SetEntry(set.Get(), "A", second.Get()), S_OK);
  // Names are counted, not NUL-terminated. The explicit 3 is needed, since a string built from the
  // literal alone would stop at the NUL and be just "B".
  ASSERT_EQ(SetEntry(set.Get(), std::string("B\0c", 3), first.Get()), S_OK);
  UINT32 count = 0;
  EXPECT_EQ(set->GetCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(GetEntry<IContentArray>(set.Get(), "A"));
  // The name is compared over its full length, so "B" does not match "B\0c".
  EXPECT_FALSE(GetEntry<IContentBinaryData>(set.Get(), "B"));
  EXPECT_TRUE(GetEntry<IContentBinaryData>(set.Get(), std::string("B\0c", 3)));

  BOOL present = FALSE;
  EXPECT_EQ(set->Contains(1, "A", &present), S_OK);
  EXPECT_TRUE(present);
  EXPECT_EQ(set->Contains(1, "Z", &present), S_OK);
  EXPECT_FALSE(present);
  EXPECT_EQ(set->Contains(1, "A", nullptr), E_POINTER);
  EXPECT_EQ(set->Contains(1, nullptr, &present), E_INVALIDARG);

  // A non-null marker that is never dereferenced. It shows that a failed Get sets the output to
  // null rather than leaving it as it was.
  IContent* child = reinterpret_cast<IContent*>(1);
  EXPECT_EQ(set->Get(1, "Z", &child), E_NOT_FOUND);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(set->Get(1, nullptr, &child), E_INVALIDARG);
  EXPECT_EQ(set->Get(1, "A", nullptr), E_POINTER);
  EXPECT_EQ(set->Set(1, nullptr, first.Get()), E_INVALIDARG);
  EXPECT_EQ(set->Set(1, "C", nullptr), E_INVALIDARG);

  // Names come out in iteration order, NUL-terminated, in task memory.
  std::vector<std::string> names;
  // The loop has no bound of its own: an index equal to the count gives S_FALSE, which ends it at
  // 2 here.
  for (UINT32 i = 0;; ++i) {
    UINT16 length = 0;
    char* name = nullptr;
    const HRESULT hr = set->GetName(i, &length, &name);
    if (hr == S_FALSE) break;
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(name[length], '\0');
    names.emplace_back(name, length);
    CoTaskMemFree(name);
  }
  // The set promises no order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A", std::string("B\0c", 3)}));
  UINT16 length = 0;
  char* name = nullptr;
  // With two entries, index 2 is the end of the iteration, but 3 lies past it and is an argument
  // error.
  EXPECT_EQ(set->GetName(3, &length, &name), E_INVALIDARG);
  EXPECT_EQ(set->GetName(0, nullptr, &name), E_POINTER);

  EXPECT_EQ(set->Clear(), S_OK);
  EXPECT_EQ(set->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(ContentFormat, ArrayInsertsRemovesAndBoundsIndices) {
  ScopedManager manager;
  auto array = NewContent<IContentArray>(manager.Get());
  std::vector<ComPtr<IContentBinaryData>> items;
  for (int i = 0; i < 3; ++i) {
    items.push_back(NewContent<IContentBinaryData>(manager.Get()));
    // Each item holds its own index as its single byte, so the order of the array can be read back
    // as numbers.
    const unsigned char tag = static_cast<unsigned char>(i);
    items.back()->Write(1, &tag);
  }
  // Returns a counted pointer. The temporary lives until the end of the calling statement, so
  // taking Get() from it inside a call is fine.
  const auto content = [&](int i) {
    ComPtr<IContent> c;
    items[static_cast<std::size_t>(i)]->QueryInterface(uuid_of<IContent>(), reinterpret_cast<void**>(c.GetAddressOf()));
    return c;
  };
  // Reads the array's current order through GetAt. Taking the first byte of each item relies on
  // all of them holding exactly one.
  const auto tags = [&] {
    std::vector<int> out;
    UINT32 count = 0;
    array->GetCount(&count);
    for (UINT32 i = 0; i < count; ++i) {
      ComPtr<IContent> c;
      EXPECT_EQ(array->GetAt(i, c.GetAddressOf()), S_OK);
      ComPtr<IContentBinaryData> b;
      c->QueryInterface(uuid_of<IContentBinaryData>(), reinterpret_cast<void**>(b.GetAddressOf()));
      UINT64 n = 0;
      const void* data = nullptr;
      b->GetData(&n, &data);
      out.push_back(*static_cast<const unsigned char*>(data));
    }
    return out;
  };
  // Popping an empty array is not an error; S_FALSE says there was nothing to remove.
  EXPECT_EQ(array->PopBack(), S_FALSE);
  EXPECT_EQ(array->Append(content(0).Get()), S_OK);
  EXPECT_EQ(array->InsertAt(1, content(2).Get()), S_OK);  // index == count appends
  // Inserting in the middle shifts the rest: {0, 2} becomes {0, 1, 2}. With three elements, index
  // 4 on the next line is beyond even the append position.
  EXPECT_EQ(array->InsertAt(1, content(1).Get()), S_OK);
  EXPECT_EQ(array->InsertAt(4, content(1).Get()), E_INVALIDARG);
  EXPECT_EQ(array->InsertAt(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(array->Append(nullptr), E_INVALIDARG);
  EXPECT_EQ(tags(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(array->RemoveAt(0), S_OK);
  // Two elements are left, so index 2 equals the count. InsertAt takes that as an append, but
  // RemoveAt has nothing there to remove.
  EXPECT_EQ(array->RemoveAt(2), E_INVALIDARG);
  EXPECT_EQ(tags(), (std::vector<int>{1, 2}));
  EXPECT_EQ(array->PopBack(), S_OK);
  EXPECT_EQ(tags(), (std::vector<int>{1}));
  // As with named sets, a marker shows that the failed lookup clears the output. An index past the
  // end is E_NOT_FOUND here, not the E_INVALIDARG that RemoveAt gives.
  IContent* out = reinterpret_cast<IContent*>(1);
  EXPECT_EQ(array->GetAt(1, &out), E_NOT_FOUND);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(array->GetAt(0, nullptr), E_POINTER);
  EXPECT_EQ(array->Clear(), S_OK);
  EXPECT_EQ(tags(), std::vector<int>{});
}

TEST_F(ContentFormat, BinaryDataReadsBySizeQueryThenCopy) {
  ScopedManager manager;
  auto binary = NewContent<IContentBinaryData>(manager.Get());
  const Bytes data = {9, 8, 7, 6, 5};
  ASSERT_EQ(binary->Write(data.size(), data.data()), S_OK);
  UINT64 size = 0;
  // A null destination turns Read into a size query.
  EXPECT_EQ(binary->Read(&size, nullptr), S_OK);
  EXPECT_EQ(size, 5u);
  Bytes out(8, 0);
  // Size is the buffer's capacity on the way in. 4 is less than the 5 bytes held, so the call
  // fails and copies nothing, not even the part that would fit.
  size = 4;
  EXPECT_EQ(binary->Read(&size, out.data()), E_INVALIDARG);
  EXPECT_EQ(out, Bytes(8, 0));
  // A larger buffer is accepted, and size comes back as the 5 bytes actually copied, not the
  // capacity of 8.
  size = out.size();
  EXPECT_EQ(binary->Read(&size, out.data()), S_OK);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), data);
  EXPECT_EQ(binary->Read(nullptr, out.data()), E_INVALIDARG);
  EXPECT_EQ(binary->SetKind(nullptr), E_INVALIDARG);
  const void* p = nullptr;
  EXPECT_EQ(binary->GetData(&size, nullptr), E_POINTER);
  EXPECT_EQ(binary->GetData(&size, &p), S_OK);
  EXPECT_EQ(binary->Write(3, nullptr), E_INVALIDARG);

  // Short write buffers are refused before anything is written.
  Bytes small(28, 0xCC);
  // The record needs 16 + 8 + 5 = 29 bytes, so 28 is one short. The 0xCC fill would reveal a
  // header written before the size was checked.
  EXPECT_EQ(binary->Serialize(small.size(), small.data()), E_INVALIDARG);
  EXPECT_EQ(small, Bytes(28, 0xCC));
  // The size is right this time, so it is the null destination alone that is refused.
  EXPECT_EQ(binary->Serialize(29, nullptr), E_INVALIDARG);
}

TEST_F(ContentFormat, ContainerWritersRefuseShortBuffers) {
  ScopedManager manager;
  auto set = NewContent<IContentNamedSet>(manager.Get());
  auto array = NewContent<IContentArray>(manager.Get());
  auto binary = NewContent<IContentBinaryData>(manager.Get());
  ASSERT_EQ(SetEntry(set.Get(), "Bytes", binary.Get()), S_OK);
  ComPtr<IContent> item;
  binary->QueryInterface(uuid_of<IContent>(), reinterpret_cast<void**>(item.GetAddressOf()));
  ASSERT_EQ(array->Append(item.Get()), S_OK);
  // Larger than any size passed below, so the size argument alone decides each result and no call
  // can overrun the real memory.
  Bytes buffer(100);
  // Too small even for the 4-byte count, which is an argument error. Buffers that hold the count
  // but not the entries give E_NOT_VALID_STATE instead.
  EXPECT_EQ(set->Serialize(3, buffer.data()), E_INVALIDARG);
  // A 4-byte count, a 26-byte entry header, the 5 letters of "Bytes" and an empty binary payload
  // of 24 need 59 bytes. This is 58, and the next line is the exact fit.
  EXPECT_EQ(set->Serialize(4 + 26 + 5 + 23, buffer.data()), E_NOT_VALID_STATE);
  EXPECT_EQ(set->Serialize(4 + 26 + 5 + 24, buffer.data()), S_OK);
  EXPECT_EQ(array->Serialize(3, buffer.data()), E_INVALIDARG);
  // Array elements have no name, so their header is 24 bytes: size and type id. 27 bytes cut into
  // that header, 51 leave the payload one byte short, and 52 fit.
  EXPECT_EQ(array->Serialize(4 + 23, buffer.data()), E_NOT_VALID_STATE);
  EXPECT_EQ(array->Serialize(4 + 24 + 23, buffer.data()), E_NOT_VALID_STATE);
  EXPECT_EQ(array->Serialize(4 + 24 + 24, buffer.data()), S_OK);
}

TEST_F(ContentFormat, VertexDataGrowsAndGuardsItsStride) {
  ScopedManager manager;
  auto vertices = NewContent<IContentVertexData>(manager.Get());
  UINT16 stride = 0;
  EXPECT_EQ(vertices->GetStride(&stride), S_OK);
  // A fresh object has stride 1, not 0, so it is usable before SetStride is called.
  EXPECT_EQ(stride, 1);
  EXPECT_EQ(vertices->SetStride(0), E_INVALIDARG);
  ASSERT_EQ(vertices->SetStride(12), S_OK);
  // Capacity doubles from 1, so five appends pass through 1, 2, 4 and 8. The values read back
  // later show that the contents survive each move.
  for (std::uint32_t i = 0; i < 5; ++i) {
    const std::uint32_t v[3] = {i, i * 10, i * 100};
    ASSERT_EQ(vertices->AppendVertex(v), S_OK);
  }
  // The stride cannot change while vertices exist, because the stored bytes were laid out with the
  // old one.
  EXPECT_EQ(vertices->SetStride(16), E_NOT_VALID_STATE);
  EXPECT_EQ(vertices->AppendVertex(nullptr), E_INVALIDARG);
  ASSERT_EQ(vertices->AddTriangle(0, 1, 2), S_OK);
  ASSERT_EQ(vertices->AddTriangle(2, 3, 4), S_OK);
  UINT32 count = 0;
  void* data = nullptr;
  ASSERT_EQ(vertices->GetVertices(&count, &data), S_OK);
  ASSERT_EQ(count, 5u);
  // Vertex 4 starts at word 3 x 4 = 12, and its third word is 4 x 100 = 400. It is the last vertex
  // appended, written after the block had grown.
  EXPECT_EQ(static_cast<std::uint32_t*>(data)[3 * 4 + 2], 400u);
  UINT32* indices = nullptr;
  ASSERT_EQ(vertices->GetIndices(&count, &indices), S_OK);
  // GetIndices counts indices, not triangles: two triangles give 6.
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(indices[5], 4u);
  EXPECT_EQ(vertices->GetIndices(&count, nullptr), E_POINTER);

  UINT64 size = 0;
  EXPECT_EQ(vertices->GetSerializedSize(&size), S_OK);
  // A 12-byte header with stride, vertex count and triangle count, then 5 vertices of 12 bytes and
  // 2 triangles of 12: 12 + 60 + 24 = 96.
  EXPECT_EQ(size, 12u + 5 * 12 + 2 * 12);
  Bytes buffer(size);
  EXPECT_EQ(vertices->Serialize(size - 1, buffer.data()), E_NOT_VALID_STATE);
  EXPECT_EQ(vertices->Serialize(size, nullptr), E_NOT_VALID_STATE);

  // Clearing the vertices frees the stride for a change; the triangles stay.
  EXPECT_EQ(vertices->ClearVertices(), S_OK);
  EXPECT_EQ(vertices->SetStride(16), S_OK);
  EXPECT_EQ(vertices->GetTriangleCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(vertices->Clear(), S_OK);
  EXPECT_EQ(vertices->GetTriangleCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(vertices->Reserve(0xFFFFFFFFu, 0), E_OUTOFMEMORY);
  // One triangle more than the limit. 357,913,941 triples of 12 bytes take 4,294,967,292 bytes,
  // just under 2^32; one more makes 4,294,967,304, which a 32-bit size would wrap to 8.
  EXPECT_EQ(vertices->Reserve(0, 357913942u), E_OUTOFMEMORY);
  EXPECT_EQ(vertices->Reserve(1000, 1000), S_OK);
}

// Records a file may hold, one of each kind, written and read back.
TEST_F(ContentFormat, EveryKindSurvivesSaveAndLoad) {
  // Texture pixels are stored compressed, and the engine only looks up a library that is already
  // loaded, so this has to come before the save.
  ASSERT_TRUE(LoadCompressionLibrary());
  ScopedManager writer;
  ASSERT_EQ(writer->Load(nullptr), S_OK);
  auto root = Root(writer.Get());

  auto nested = NewContent<IContentNamedSet>(writer.Get());
  auto list = NewContent<IContentArray>(writer.Get());
  auto binary = NewContent<IContentBinaryData>(writer.Get());
  const GUID kind = MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF");
  const Bytes payload = {1, 2, 3};
  binary->SetKind(&kind);
  binary->Write(payload.size(), payload.data());
  ComPtr<IContent> binaryItem;
  binary->QueryInterface(uuid_of<IContent>(), reinterpret_cast<void**>(binaryItem.GetAddressOf()));
  list->Append(binaryItem.Get());
  // The same object goes in twice. In memory the two elements are shared, but the file holds two
  // full records, so the reader must find two elements.
  list->Append(binaryItem.Get());
  SetEntry(nested.Get(), "List", list.Get());
  SetEntry(root.Get(), "Nested", nested.Get());

  auto mesh = NewContent<IContentVertexData>(writer.Get());
  mesh->SetStride(4);
  for (std::uint32_t v : {11u, 22u, 33u}) mesh->AppendVertex(&v);
  mesh->AddTriangle(0, 1, 2);
  SetEntry(root.Get(), "Mesh", mesh.Get());

  auto texture = NewContent<IContentTextureData>(writer.Get());
  texture->SetFormat(87);
  texture->SetBytesPerPixel(4);
  // The low half holds 3 and the high half 2, so at 4 bytes per pixel the image takes 3 x 2 x 4 =
  // 24 bytes, the count GetPixels is given. Format, pixel size and dimensions are set before the
  // pixels are asked for.
  texture->SetSize(UINT64{3} | UINT64{2} << 32);
  void* pixels = nullptr;
  ASSERT_EQ(texture->GetPixels(24, &pixels), S_OK);
  // Multiples of 7 up to 23 x 7 = 161 fit in a byte without wrapping, so all 24 values differ and
  // a shifted or swapped pixel would show.
  for (int i = 0; i < 24; ++i) static_cast<unsigned char*>(pixels)[i] = static_cast<unsigned char>(i * 7);
  SetEntry(root.Get(), "Texture", texture.Get());

  Float4x4 a{}, b{};
  // The elements are all different, 0 to 15 in a and 100 to 115 in b, so a transposed, shifted or
  // swapped matrix cannot pass for the right one.
  for (int i = 0; i < 16; ++i) {
    a.m[i / 4][i % 4] = static_cast<float>(i);
    b.m[i / 4][i % 4] = static_cast<float>(100 + i);
  }
  auto skeleton = NewContent<IContentSkeletonData>(writer.Get());
  skeleton->AppendBone(0, &a);
  skeleton->AppendBone(0, &b);
  SetEntry(root.Get(), "Skeleton", skeleton.Get());

  auto animation = NewContent<IContentAnimationData>(writer.Get());
  // SetTracks is given no frame count, so it must be known first: two frames here, matching the
  // two matrices each track pointer leads to.
  animation->SetFrameCount(2);
  // The tracks hold the same two matrices in opposite order, so sampling the wrong track or the
  // wrong frame gives the other matrix.
  const Float4x4 track0[2] = {a, b};
  const Float4x4 track1[2] = {b, a};
  const Float4x4* tracks[2] = {track0, track1};
  animation->SetTracks(2, 0.5f, tracks);
  SetEntry(root.Get(), "Animation", animation.Get());

  auto bones = NewContent<IContentVertexBoneData>(writer.Get());
  bones->SetInfluencesPerVertex(2);
  const UINT32 weights[3] = {10, 20, 30};
  const UINT32 boneIds[3] = {1, 2, 3};
  // Names the vertex for each influence: the first and third belong to vertex 0, the second to
  // vertex 1. They are deliberately not grouped by vertex, so the object has to sort them into
  // slots itself.
  const INT32 vertexOf[3] = {0, 1, 0};
  ASSERT_EQ(bones->SetInfluences(weights, boneIds, vertexOf, 3, 2), S_OK);
  SetEntry(root.Get(), "Bones", bones.Get());

  const Bytes file = SaveBytes(writer.Get());
  UINT64 size = 0;
  root->GetSerializedSize(&size);
  // The file is the root's payload and nothing more, with no header or trailer around it.
  EXPECT_EQ(file.size(), size);

  ScopedManager reader;
  ASSERT_EQ(LoadBytes(reader.Get(), file), S_OK);
  auto read = Root(reader.Get());
  UINT32 count = 0;
  read->GetCount(&count);
  EXPECT_EQ(count, 6u);

  auto readNested = GetEntry<IContentNamedSet>(read.Get(), "Nested");
  ASSERT_TRUE(readNested);
  auto readList = GetEntry<IContentArray>(readNested.Get(), "List");
  ASSERT_TRUE(readList);
  readList->GetCount(&count);
  ASSERT_EQ(count, 2u);
  ComPtr<IContent> item;
  // The second element is read because it is the one written from the shared object's second use.
  ASSERT_EQ(readList->GetAt(1, item.GetAddressOf()), S_OK);
  ComPtr<IContentBinaryData> readBinary;
  ASSERT_EQ(item->QueryInterface(uuid_of<IContentBinaryData>(), reinterpret_cast<void**>(readBinary.GetAddressOf())),
            S_OK);
  GUID readKind{};
  readBinary->GetKind(&readKind);
  EXPECT_EQ(readKind, kind);
  UINT64 n = 0;
  const void* bytes = nullptr;
  readBinary->GetData(&n, &bytes);
  EXPECT_EQ(Bytes(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + n), payload);

  auto readMesh = GetEntry<IContentVertexData>(read.Get(), "Mesh");
  ASSERT_TRUE(readMesh);
  UINT16 stride = 0;
  readMesh->GetStride(&stride);
  EXPECT_EQ(stride, 4);
  void* vertexBytes = nullptr;
  readMesh->GetVertices(&count, &vertexBytes);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(static_cast<std::uint32_t*>(vertexBytes)[2], 33u);
  UINT32* indices = nullptr;
  readMesh->GetIndices(&count, &indices);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(indices[2], 2u);

  auto readTexture = GetEntry<IContentTextureData>(read.Get(), "Texture");
  ASSERT_TRUE(readTexture);
  UINT32 format = 0;
  UINT8 bpp = 0;
  UINT64 dimensions = 0;
  readTexture->GetFormat(&format);
  readTexture->GetBytesPerPixel(&bpp);
  readTexture->GetSize(&dimensions);
  EXPECT_EQ(format, 87u);
  EXPECT_EQ(bpp, 4);
  EXPECT_EQ(dimensions, UINT64{3} | UINT64{2} << 32);
  void* readPixels = nullptr;
  // The reader has to decompress the stored bytes to answer this. The pointer from the writer's
  // texture is still good for the comparison, as that object is alive and has not been changed.
  ASSERT_EQ(readTexture->GetPixels(24, &readPixels), S_OK);
  EXPECT_EQ(std::memcmp(readPixels, pixels, 24), 0);

  auto readSkeleton = GetEntry<IContentSkeletonData>(read.Get(), "Skeleton");
  ASSERT_TRUE(readSkeleton);
  const Float4x4* readBones = nullptr;
  readSkeleton->GetBones(&count, &readBones);
  ASSERT_EQ(count, 2u);
  // 64 bytes is one matrix of 16 floats. Bone 1 is compared because it also depends on the
  // position after bone 0 being right.
  EXPECT_EQ(std::memcmp(&readBones[1], &b, 64), 0);

  auto readAnimation = GetEntry<IContentAnimationData>(read.Get(), "Animation");
  ASSERT_TRUE(readAnimation);
  readAnimation->GetTrackCount(&count);
  EXPECT_EQ(count, 2u);
  EXPECT_FLOAT_EQ(readAnimation->GetDuration(), 1.5f);
  const Float4x4* sampled = nullptr;
  const float time = 0.8f;  // 0.8 / 1.5 x 2 = 1.07: frame 1
  ASSERT_EQ(readAnimation->Sample(&count, &sampled, &time), S_OK);
  EXPECT_EQ(sampled[1].m[0][1], a.m[1][0]);  // track 1, frame 1 = a, transposed

  auto readBoneData = GetEntry<IContentVertexBoneData>(read.Get(), "Bones");
  ASSERT_TRUE(readBoneData);
  UINT16 perVertex = 0;
  readBoneData->GetInfluencesPerVertex(&perVertex);
  EXPECT_EQ(perVertex, 2);
  const void* entries = nullptr;
  readBoneData->GetEntries(&count, &entries);
  ASSERT_EQ(count, 4u);
  const auto* words = static_cast<const std::uint32_t*>(entries);
  // Two vertices with two slots each make 4 entries of a bone id and a weight. Vertex 0 gets (1,
  // 10) and (3, 30), in the order they were supplied. Vertex 1 has only (2, 20), so its second
  // slot is filled with zeros.
  EXPECT_EQ((std::vector<std::uint32_t>(words, words + 8)), (std::vector<std::uint32_t>{1, 10, 3, 30, 2, 20, 0, 0}));

  // Written again, the tree is the same size: nothing is lost or recompressed.
  UINT64 again = 0;
  read->GetSerializedSize(&again);
  EXPECT_EQ(again, size);
}

// Malformed files: each is refused with its HRESULT, leaves no root and never
// allocates far beyond its own size.
TEST_F(ContentFormat, MalformedFilesAreRefused) {
  ASSERT_TRUE(LoadCompressionLibrary());
  const Bytes meta = NamedSetPayload({{"Meta", {kBinary, BinaryPayload(Bytes(8, 1))}}});
  // Wraps one payload as entry "X" of an otherwise correct root, so that only the record itself
  // can be the reason for a refusal.
  const auto one = [](const GUID& kind, const Bytes& payload) { return NamedSetPayload({{"X", {kind, payload}}}); };
  // The first entry's size field lies right after the 4-byte count, and its correct value is 62.
  // The header and "Meta" alone need 30, so 26 + 3 is one too few, while 63 reaches one byte past
  // the end of the file.
  const auto withEntrySize = [&](std::uint64_t entrySize) {
    Bytes b = meta;
    std::memcpy(b.data() + 4, &entrySize, 8);
    return b;
  };
  // The body is all zeros and its length is independent of the counts, so a header can promise
  // more than the record holds.
  const auto vertexRecord = [](std::uint32_t stride, std::uint32_t vertices, std::uint32_t triangles,
                               std::size_t bodyBytes) {
    return Writer().U32(stride).U32(vertices).U32(triangles).Append(Bytes(bodyBytes, 0)).bytes;
  };
  // An even number, so the root is a proper named set and the depth alone is what gets refused.
  const Bytes deep = Nested(200);

  // The description is printed with a failed expectation, since all the cases share one loop.
  struct Case {
    const char* what;
    Bytes file;
    HRESULT expected;
  };
  // Many cases miss by a single byte or step: 10 vertices of stride 36 need 360 bytes and get 359,
  // 2 x 3 matrices need 384 and get 383, and index 2 is used with 2 vertices. Stride 65537 would
  // turn into 1 if it were cut to 16 bits before being checked. The huge counts must be compared
  // with the bytes present, in arithmetic that does not wrap. Only a root too short for its own
  // count gives E_INVALIDARG; the same defect in a nested container is E_NOT_VALID_STATE.
  const Case cases[] = {
      {"root shorter than its count", {1, 0, 0}, E_INVALIDARG},
      {"entry cut off after the count", Writer().U32(1).bytes, E_NOT_VALID_STATE},
      {"entry size below header and name", withEntrySize(26 + 3), E_NOT_VALID_STATE},
      {"entry size beyond the file", withEntrySize(63), E_NOT_VALID_STATE},
      {"entry size of 2^64 - 1", withEntrySize(~0ull), E_NOT_VALID_STATE},
      {"name longer than the file", Writer().U32(1).U64(26).Guid(kBinary).U16(0xFFFF).bytes, E_NOT_VALID_STATE},
      {"duplicate names", NamedSetPayload({{"A", {kBinary, BinaryPayload({})}}, {"A", {kBinary, BinaryPayload({})}}}),
       E_NOT_VALID_STATE},
      {"unregistered type id", one(MakeGuid("20150908-1602-1337-A5DF-0000000000EE"), {}), E_NOT_FOUND},
      {"huge entry count", Writer().U32(0xFFFFFFFFu).bytes, E_NOT_VALID_STATE},
      {"binary byte count beyond payload", one(kBinary, Writer().Guid(GUID{}).U64(1ull << 40).bytes),
       E_NOT_VALID_STATE},
      {"binary header short", one(kBinary, Bytes(23, 0)), E_NOT_VALID_STATE},
      {"array payload short", one(kArray, {0, 0}), E_NOT_VALID_STATE},
      {"array element size below its header", one(kArray, Writer().U32(1).U64(23).Guid(kBinary).bytes),
       E_NOT_VALID_STATE},
      {"array count huge", one(kArray, Writer().U32(0xFFFFFFFFu).bytes), E_NOT_VALID_STATE},
      {"vertex header short", one(kVertex, Bytes(11, 0)), E_NOT_VALID_STATE},
      {"vertex payload short", one(kVertex, vertexRecord(36, 10, 0, 359)), E_NOT_VALID_STATE},
      {"vertex triangles short", one(kVertex, vertexRecord(4, 3, 1, 12 + 11)), E_NOT_VALID_STATE},
      {"vertex stride zero", one(kVertex, vertexRecord(0, 5, 0, 0)), E_NOT_VALID_STATE},
      {"vertex stride beyond 16 bits", one(kVertex, vertexRecord(65537, 1, 0, 65537)), E_NOT_VALID_STATE},
      {"vertex counts huge", one(kVertex, vertexRecord(0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu, 64)), E_NOT_VALID_STATE},
      {"vertex index out of range",
       one(kVertex, Writer().U32(4).U32(2).U32(1).U32(0).U32(0).U32(0).U32(1).U32(2).bytes), E_NOT_VALID_STATE},
      {"texture header short", one(kTexture, Bytes(19, 0)), E_NOT_VALID_STATE},
      {"texture compressed bytes short",
       one(kTexture, Writer().Append(Bytes(16, 0)).U32(100).Append(Bytes(99, 0)).bytes), E_NOT_VALID_STATE},
      {"texture without compressed bytes", one(kTexture, Writer().Append(Bytes(16, 0)).U32(0).bytes),
       E_NOT_VALID_STATE},
      {"texture bytes not zlib", one(kTexture, Writer().Append(Bytes(16, 0)).U32(8).Append(Bytes(8, 0x5A)).bytes),
       E_FAIL},
      {"bones header short", one(kVertexBone, Bytes(7, 0)), E_NOT_VALID_STATE},
      {"bones entry count huge", one(kVertexBone, Writer().U32(0xFFFFFFFFu).U16(5).U16(0).bytes), E_NOT_VALID_STATE},
      {"bones influences per vertex zero", one(kVertexBone, Writer().U32(1).U16(0).U16(0).U64(0).bytes),
       E_NOT_VALID_STATE},
      {"animation header short", one(kAnimation, Bytes(11, 0)), E_NOT_VALID_STATE},
      {"animation counts huge", one(kAnimation, Writer().U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).F32(1).bytes),
       E_NOT_VALID_STATE},
      {"animation matrices short", one(kAnimation, Writer().U32(2).U32(3).F32(1).Append(Bytes(64 * 6 - 1, 0)).bytes),
       E_NOT_VALID_STATE},
      {"animation of countless empty tracks", one(kAnimation, Writer().U32(0xFFFFFFFFu).U32(0).F32(1).bytes),
       E_NOT_VALID_STATE},
      {"skeleton header short", one(kSkeleton, Bytes(3, 0)), E_NOT_VALID_STATE},
      {"skeleton bone count huge", one(kSkeleton, Writer().U32(0x7FFFFFFFu).Append(Bytes(64, 0)).bytes),
       E_NOT_VALID_STATE},
      {"containers nested 200 deep", deep, E_NOT_VALID_STATE},
  };
  // Counts this process's open descriptors. Listing the folder opens one itself, but that happens
  // in both counts and cancels out.
  const auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  const auto filesBefore = openFiles();
  for (const Case& c : cases) {
    ScopedManager manager;
    // Reset right before the load, so that building the manager and the earlier cases do not
    // count.
    ResetLargestAllocation();
    EXPECT_EQ(LoadBytes(manager.Get(), c.file), c.expected) << c.what;
    // This bounds the largest single allocation, not the total. A count field claiming billions of
    // elements must be rejected before memory is reserved for it.
    EXPECT_LT(LargestAllocation(), 64u * 1024) << c.what;
    ComPtr<IContentNamedSet> root;
    // A refused file must not leave a partly read tree behind, even when its first records were
    // fine.
    EXPECT_EQ(manager->GetRoot(root.GetAddressOf()), E_NOT_VALID_STATE) << c.what;
  }
  // Every failed load closed its file.
  EXPECT_EQ(openFiles(), filesBefore);
}

TEST_F(ContentFormat, ReasonableNestingLoads) {
  ScopedManager manager;
  // Together with the refusal at 200 levels, this places the nesting limit somewhere between the
  // two. 100 is even, so the root is a set whose "n" is an array.
  EXPECT_EQ(LoadBytes(manager.Get(), Nested(100)), S_OK);
  EXPECT_TRUE(GetEntry<IContentArray>(Root(manager.Get()).Get(), "n"));
}

TEST_F(ContentFormat, FileCutAtAnyByteIsRefused) {
  const Bytes meta = NamedSetPayload({{"Meta", {kBinary, BinaryPayload(Bytes(8, 1))}}});
  ASSERT_EQ(meta.size(), 66u);
  ScopedManager manager;
  ASSERT_EQ(LoadBytes(manager.Get(), meta), S_OK);
  // The same manager is used throughout, so a tree loaded earlier must not make a cut file pass.
  // Below 4 bytes the count itself is incomplete, hence the different error; from 4 on, the count
  // is readable but its one entry is not complete. The empty file is left out.
  for (std::size_t n = 1; n < meta.size(); ++n) {
    const HRESULT expected = n < 4 ? E_INVALIDARG : E_NOT_VALID_STATE;
    EXPECT_EQ(LoadBytes(manager.Get(), Bytes(meta.begin(), meta.begin() + static_cast<std::ptrdiff_t>(n))), expected)
        << n << " bytes";
  }
  // Bytes after the last entry are ignored.
  Bytes longer = meta;
  longer.push_back(0x77);
  EXPECT_EQ(LoadBytes(manager.Get(), longer), S_OK);
}

TEST_F(ContentFormat, ContainerHoldingItselfCannotBeWritten) {
  ScopedManager manager;
  ASSERT_EQ(manager->Load(nullptr), S_OK);
  auto root = Root(manager.Get());
  auto loop = NewContent<IContentArray>(manager.Get());
  ComPtr<IContent> self;
  loop->QueryInterface(uuid_of<IContent>(), reinterpret_cast<void**>(self.GetAddressOf()));
  // Append does not look for cycles; the refusal comes only when the tree is saved. The array now
  // holds a reference to itself and would outlive all outside pointers unless it is cleared.
  ASSERT_EQ(loop->Append(self.Get()), S_OK);
  ASSERT_EQ(SetEntry(root.Get(), "Loop", loop.Get()), S_OK);
  // Writing or measuring such a tree without a limit would recurse forever. The refusal must also
  // leave no file under the target name, which the next line checks.
  EXPECT_EQ(manager->Save(Wide(File("loop.content")).c_str()), E_NOT_VALID_STATE);
  EXPECT_FALSE(std::filesystem::exists(File("loop.content")));
  loop->Clear();  // breaks the cycle so the array is freed
}

}  // namespace
