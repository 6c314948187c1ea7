#pragma once
// The content container: cooked assets as a tree of typed records whose root
// is a named set. Every object is reference counted and every operation
// returns an HRESULT. A kind's interface id is also the type id written in
// front of each of its records in a file.
#include "win32/Bstr.h"
#include "win32/Unknown.h"

namespace Serialization {
class Value;
}

namespace Content {

// 16 floats, row after row: 64 bytes, as stored in files.
struct Float4x4 {
  float m[4][4];
};
static_assert(sizeof(Float4x4) == 64);

struct IContentFactory;
struct IContentNamedSet;

struct IContentManager : IUnknown {
  // Replaces the root: a null path or a missing file starts an empty one.
  virtual HRESULT Load(LPCWSTR path) = 0;
  virtual HRESULT Save(LPCWSTR path) = 0;
  // Drops the root. Call it before the last Release: the root holds the manager.
  virtual HRESULT Clear() = 0;
  virtual HRESULT GetRoot(IContentNamedSet** out) = 0;
  // S_FALSE when a factory for that type id is registered already.
  virtual HRESULT RegisterFactory(IContentFactory* factory) = 0;
  virtual HRESULT GetFactory(REFGUID typeId, IContentFactory** out) = 0;

 protected:
  virtual ~IContentManager() = default;
};

struct IContentFactory : IUnknown {
  virtual HRESULT SetManager(IContentManager* manager) = 0;
  virtual HRESULT GetTypeId(GUID* out) = 0;
  virtual HRESULT Create(REFIID riid, void** out) = 0;
  // On a read failure *out may still hold the object: release it.
  virtual HRESULT CreateFromData(UINT64 size, const void* data, REFIID riid, void** out) = 0;

 protected:
  virtual ~IContentFactory() = default;
};

struct IContent : IUnknown {
  virtual HRESULT GetTypeId(GUID* out) = 0;
  // "struct Content::IContentX"; the caller frees the BSTR.
  virtual HRESULT GetTypeName(BSTR* out) = 0;
  virtual HRESULT GetManager(IContentManager** out) = 0;
  virtual HRESULT GetFactory(IContentFactory** out) = 0;
  // The payload only, without the type id and size a container puts in front.
  virtual HRESULT GetSerializedSize(UINT64* out) = 0;
  virtual HRESULT Serialize(UINT64 size, void* dest) = 0;

 protected:
  ~IContent() = default;
};

// Names are byte strings of up to 65,535 bytes, compared byte for byte.
struct IContentNamedSet : IContent {
  virtual HRESULT Clear() = 0;
  virtual HRESULT GetCount(UINT32* out) = 0;
  // S_FALSE for index == count. *name is a NUL-terminated copy from
  // CoTaskMemAlloc (the caller frees it); *nameLength its length in bytes.
  virtual HRESULT GetName(UINT32 index, UINT16* nameLength, char** name) = 0;
  virtual HRESULT Contains(UINT16 nameLength, const char* name, BOOL* out) = 0;
  virtual HRESULT Set(UINT16 nameLength, const char* name, IContent* child) = 0;
  virtual HRESULT Get(UINT16 nameLength, const char* name, IContent** out) = 0;

 protected:
  virtual ~IContentNamedSet() = default;
};

struct IContentArray : IContent {
  virtual HRESULT Clear() = 0;
  virtual HRESULT GetCount(UINT32* out) = 0;
  virtual HRESULT GetAt(UINT32 index, IContent** out) = 0;
  virtual HRESULT Append(IContent* item) = 0;
  virtual HRESULT PopBack() = 0;
  virtual HRESULT InsertAt(UINT32 index, IContent* item) = 0;
  virtual HRESULT RemoveAt(UINT32 index) = 0;

 protected:
  virtual ~IContentArray() = default;
};

// A value object tree, stored as one BSON document.
struct IContentSerializedData : IContent {
  // *out shares the object's tree.
  virtual HRESULT GetValue(Serialization::Value* out) = 0;
  // Shares the given object tree; null leaves the value as it is.
  virtual HRESULT SetValue(const Serialization::Value* value) = 0;

 protected:
  virtual ~IContentSerializedData() = default;
};

// Vertex records of one stride, opaque to the container, and triangles as
// triples of u32 vertex indices.
struct IContentVertexData : IContent {
  virtual HRESULT Clear() = 0;
  virtual HRESULT ClearVertices() = 0;
  virtual HRESULT ClearTriangles() = 0;
  virtual HRESULT GetVertexCount(UINT32* out) = 0;
  virtual HRESULT GetTriangleCount(UINT32* out) = 0;
  virtual HRESULT GetStride(UINT16* out) = 0;
  virtual HRESULT SetStride(UINT16 stride) = 0;
  virtual HRESULT Reserve(UINT32 vertices, UINT32 triangles) = 0;
  virtual HRESULT AppendVertex(const void* vertex) = 0;
  virtual HRESULT AddTriangle(UINT32 a, UINT32 b, UINT32 c) = 0;
  virtual HRESULT GetVertices(UINT32* count, void** data) = 0;
  virtual HRESULT GetIndices(UINT32* indexCount, UINT32** data) = 0;

 protected:
  virtual ~IContentVertexData() = default;
};

// Pixels with a writer-chosen format code, kept zlib-compressed in files.
struct IContentTextureData : IContent {
  virtual HRESULT GetFormat(UINT32* out) = 0;
  virtual HRESULT SetFormat(UINT32 format) = 0;
  virtual HRESULT GetBytesPerPixel(UINT8* out) = 0;
  virtual HRESULT SetBytesPerPixel(UINT8 bytesPerPixel) = 0;
  // Width in the low 32 bits, height in the high 32 bits.
  virtual HRESULT GetSize(UINT64* out) = 0;
  virtual HRESULT SetSize(UINT64 size) = 0;
  virtual HRESULT WritePixels(UINT32 byteCount, const void* src, UINT32 firstPixel) = 0;
  virtual HRESULT ReadPixels(UINT32 byteCount, void* dst, UINT32 firstPixel) = 0;
  // The writable pixel buffer of width x height x bytes per pixel bytes.
  virtual HRESULT GetPixels(UINT32 expectedBytes, void** out) = 0;

 protected:
  virtual ~IContentTextureData() = default;
};

// Opaque bytes with a kind GUID chosen by the writer.
struct IContentBinaryData : IContent {
  virtual HRESULT GetKind(GUID* out) = 0;
  virtual HRESULT SetKind(const GUID* kind) = 0;
  // A null dest only reports the size.
  virtual HRESULT Read(UINT64* size, void* dest) = 0;
  virtual HRESULT Write(UINT64 size, const void* src) = 0;
  virtual HRESULT GetData(UINT64* size, const void** data) = 0;

 protected:
  virtual ~IContentBinaryData() = default;
};

struct IContentSkeletonData : IContent {
  virtual HRESULT Clear() = 0;
  virtual HRESULT AppendBone(UINT64 reserved, const Float4x4* bone) = 0;
  virtual HRESULT SetBones(UINT32 count, UINT64 reserved, const Float4x4* bones) = 0;
  virtual HRESULT GetMatrixSize(UINT32* out) = 0;
  virtual HRESULT GetBones(UINT32* count, const Float4x4** data) = 0;

 protected:
  virtual ~IContentSkeletonData() = default;
};

// One track per bone, each of frame-count matrices.
struct IContentAnimationData : IContent {
  virtual HRESULT Clear() = 0;
  virtual HRESULT SetFrameCount(UINT32 frames) = 0;
  virtual HRESULT SetFrameDuration(FLOAT seconds) = 0;
  virtual HRESULT SetMatrix(UINT32 track, UINT32 frame, const Float4x4* matrix) = 0;
  virtual HRESULT AppendTrack(const Float4x4* frames) = 0;
  virtual HRESULT AppendTracks(UINT32 count, const Float4x4* const* tracks) = 0;
  virtual HRESULT SetTracks(UINT32 count, FLOAT frameDuration, const Float4x4* const* tracks) = 0;
  virtual HRESULT GetMatrixSize(UINT32* out) = 0;
  // Each track's matrix at the time, transposed, in a buffer the object owns
  // (valid until the next sampling).
  virtual HRESULT Sample(UINT32* trackCount, const Float4x4** out, const FLOAT* time) = 0;
  virtual HRESULT Sample2(UINT32* trackCount, const Float4x4** out, const FLOAT* time) = 0;
  virtual HRESULT GetTrackCount(UINT32* out) = 0;
  // (frame count + 1) x frame duration.
  virtual FLOAT GetDuration() = 0;

 protected:
  virtual ~IContentAnimationData() = default;
};

// Bone influences per vertex: 8-byte entries {u32 bone, f32 weight}.
struct IContentVertexBoneData : IContent {
  virtual HRESULT Clear() = 0;
  virtual HRESULT SetInfluencesPerVertex(UINT16 count) = 0;
  virtual HRESULT GetInfluencesPerVertex(UINT16* out) = 0;
  virtual HRESULT GetEntryCount(UINT32* out) = 0;
  virtual HRESULT Reserve(UINT32 entries) = 0;
  // Influence i goes to the next free slot of vertex vertexIndex[i]: its
  // first word from first[i], its second from second[i].
  virtual HRESULT SetInfluences(const UINT32* second, const UINT32* first, const INT32* vertexIndex, INT32 count,
                                UINT32 vertexCount) = 0;
  virtual HRESULT GetEntries(UINT32* count, const void** data) = 0;
  virtual HRESULT GetEntrySize(UINT32* out) = 0;
  virtual HRESULT GetAllPlanes(UINT32* count, const void** data) = 0;
  // Plane k: the k-th influence of every vertex.
  virtual HRESULT GetPlane0(UINT32* count, const void** data) = 0;
  virtual HRESULT GetPlane1(UINT32* count, const void** data) = 0;
  virtual HRESULT GetPlane2(UINT32* count, const void** data) = 0;
  virtual HRESULT GetPlane3(UINT32* count, const void** data) = 0;
  virtual HRESULT GetPlane4(UINT32* count, const void** data) = 0;

 protected:
  virtual ~IContentVertexBoneData() = default;
};

}  // namespace Content

QUORVEL_INTERFACE_ID(Content::IContentManager, "20150908-1602-1337-A5DF-000000000001");
QUORVEL_INTERFACE_ID(Content::IContentFactory, "20150908-1602-1337-A5DF-000000000002");
QUORVEL_INTERFACE_ID(Content::IContent, "20150908-1602-1337-A5DF-000000000003");
QUORVEL_INTERFACE_ID(Content::IContentNamedSet, "20150908-1602-1337-A5DF-000000000004");
QUORVEL_INTERFACE_ID(Content::IContentArray, "20150908-1602-1337-A5DF-000000000005");
QUORVEL_INTERFACE_ID(Content::IContentSerializedData, "20150908-1602-1337-A5DF-000000000006");
QUORVEL_INTERFACE_ID(Content::IContentVertexData, "20150908-1602-1337-A5DF-000000000007");
QUORVEL_INTERFACE_ID(Content::IContentTextureData, "20150908-1602-1337-A5DF-000000000008");
QUORVEL_INTERFACE_ID(Content::IContentBinaryData, "20150908-1602-1337-A5DF-000000000009");
QUORVEL_INTERFACE_ID(Content::IContentSkeletonData, "20150908-1602-1337-A5DF-00000000000A");
QUORVEL_INTERFACE_ID(Content::IContentAnimationData, "20150908-1602-1337-A5DF-00000000000B");
QUORVEL_INTERFACE_ID(Content::IContentVertexBoneData, "20150908-1602-1337-A5DF-000000000010");

// The engine's export "CreateContentManager": a new manager with its default
// factories and no root, through QueryInterface (riid, out).
using CreateContentManagerFn = HRESULT (*)(REFIID riid, void** out);
