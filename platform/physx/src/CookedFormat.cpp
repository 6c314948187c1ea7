/*
 * Turns triangle and convex meshes into a checksummed byte image and back. Writer appends fields
 * to one growing buffer, and its trailer seals everything before it. Reader pulls the same fields
 * from a stream and folds each piece into a running CRC, so fields must be read in exactly the
 * order they were written. Both Read functions check the header, then the counts, the arrays and
 * the trailer, and only then the relations between indices, vertices and planes. A failed read
 * returns false with a message and may leave the mesh partly filled.
 */
#include "CookedFormat.h"
#include <array>
#include <algorithm>
#include <cstring>

namespace physx::detail::cooked {
namespace {

// Four characters without a terminating zero, so it is written and compared by length, not as a
// string.
constexpr char kMagic[4] = {'Q', 'P', 'X', 'M'};
// Arrays are read in pieces of at most this many bytes.
constexpr std::size_t kChunk = 64 * 1024;

class Writer {
 public:
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const PxU8*>(data);
    out.insert(out.end(), p, p + size);
  }
  // Shifts the bytes out lowest first, so the output does not depend on the byte order of the
  // machine.
  void U32(PxU32 v) {
    const PxU8 b[4] = {PxU8(v), PxU8(v >> 8), PxU8(v >> 16), PxU8(v >> 24)};
    Bytes(b, 4);
  }
  void U16(PxU16 v) {
    const PxU8 b[2] = {PxU8(v), PxU8(v >> 8)};
    Bytes(b, 2);
  }
  void F32(PxReal f) {
    PxU32 v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Vec(const PxVec3& v) { F32(v.x), F32(v.y), F32(v.z); }
  // Has to come first in the buffer. It takes 16 bytes: the magic, the version, the kind and a
  // reserved word that ReadHeader insists is zero.
  void Header(PxU32 kind) {
    Bytes(kMagic, 4);
    U32(kVersion);
    U32(kind);
    U32(0);
  }
  // Call this last. The CRC is computed before U32 appends it, so it covers all earlier bytes but
  // not itself, and bytes added later would be read as lying beyond the checksum.
  void Trailer() { U32(Crc32(0, out.data(), out.size())); }

  std::vector<PxU8> out;
};

class Reader {
 public:
  explicit Reader(PxInputStream& stream) : stream_(stream) {}

  // Accepts short reads and keeps asking until size bytes have arrived. With 100 bytes wanted and
  // 60 delivered, the next request is for 40. On failure the destination may already be partly
  // overwritten.
  bool Bytes(void* dest, std::size_t size) {
    auto* p = static_cast<PxU8*>(dest);
    while (size > 0) {
      const PxU32 want = PxU32(std::min<std::size_t>(size, kChunk));
      const PxU32 got = stream_.read(p, want);
      // Zero means the stream has ended, and without this test the loop would never finish. A
      // count above the request would make size wrap below zero and push p past the buffer.
      if (got == 0 || got > want) return false;
      crc_ = Crc32(crc_, p, got);
      p += got, size -= got;
    }
    return true;
  }
  bool U32(PxU32& v) {
    PxU8 b[4];
    if (!Bytes(b, 4)) return false;
    v = PxU32(b[0]) | PxU32(b[1]) << 8 | PxU32(b[2]) << 16 | PxU32(b[3]) << 24;
    return true;
  }
  // count elements of size bytes each, decoded by decode(bytes, element);
  // memory grows only with the bytes that actually arrive.
  template <class T, class Decode>
  bool Array(std::vector<T>& out, PxU32 count, std::size_t size, Decode decode) {
    out.clear();
    std::vector<PxU8> piece;
    std::size_t left = count;
    // Whole elements per piece, so none is split between two reads: 12-byte vertices give 65536 /
    // 12 = 5461 elements, or 65532 bytes.
    const std::size_t perPiece = std::max<std::size_t>(1, kChunk / size);
    while (left > 0) {
      const std::size_t n = std::min(left, perPiece);
      piece.resize(n * size);
      if (!Bytes(piece.data(), piece.size())) return false;
      // Grows by push_back without reserving count first, because count comes from the stream and
      // may promise more than it delivers.
      for (std::size_t i = 0; i < n; ++i) out.push_back(decode(piece.data() + i * size));
      left -= n;
    }
    return true;
  }
  PxU32 Crc() const { return crc_; }

 private:
  PxInputStream& stream_;
  PxU32 crc_ = 0;
};

// Each byte is widened to PxU32 before shifting; as a promoted int, a top byte of 0x80 or more
// would be shifted into the sign bit.
PxU32 LoadU32(const PxU8* b) { return PxU32(b[0]) | PxU32(b[1]) << 8 | PxU32(b[2]) << 16 | PxU32(b[3]) << 24; }
PxU16 LoadU16(const PxU8* b) { return PxU16(b[0] | b[1] << 8); }
PxReal LoadF32(const PxU8* b) {
  const PxU32 v = LoadU32(b);
  PxReal f;
  std::memcpy(&f, &v, 4);
  return f;
}
PxVec3 LoadVec(const PxU8* b) { return PxVec3(LoadF32(b), LoadF32(b + 4), LoadF32(b + 8)); }

bool Fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

// Reads and checks the header; the kind must be the expected one.
bool ReadHeader(Reader& reader, PxU32 expectedKind, std::string& error) {
  char magic[4];
  PxU32 version, kind, reserved;
  if (!reader.Bytes(magic, 4)) return Fail(error, "cooked data truncated (header)");
  if (std::memcmp(magic, kMagic, 4) != 0) return Fail(error, "not cooked mesh data (bad magic)");
  if (!reader.U32(version) || !reader.U32(kind) || !reader.U32(reserved))
    return Fail(error, "cooked data truncated (header)");
  if (version != kVersion) return Fail(error, "unsupported cooked data version " + std::to_string(version));
  if (kind != expectedKind) {
    const char* names[] = {"unknown", "a convex mesh", "a triangle mesh"};
    // A kind above 2 uses entry 0, so the index stays inside names whatever the stream holds.
    // expectedKind is not checked and must be 1 or 2.
    return Fail(error, std::string("cooked data hold ") + names[kind <= 2 ? kind : 0] + ", not " + names[expectedKind]);
  }
  if (reserved != 0) return Fail(error, "cooked data header has unknown flags");
  return true;
}

bool ReadTrailer(Reader& reader, std::string& error) {
  // Taken before the stored value is read, because reading it runs through Bytes and would change
  // the running CRC.
  const PxU32 computed = reader.Crc();
  PxU32 stored;
  if (!reader.U32(stored)) return Fail(error, "cooked data truncated (checksum)");
  if (stored != computed) return Fail(error, "cooked data checksum mismatch");
  return true;
}

bool ReadVertices(Reader& reader, PxU32 count, std::vector<PxVec3>& out, std::string& error) {
  if (!reader.Array(out, count, 12, LoadVec)) return Fail(error, "cooked data truncated (vertices)");
  // Checked before the trailer is reached, so damage that makes a coordinate invalid is reported
  // as a bad vertex and not as a checksum mismatch.
  for (const PxVec3& v : out)
    if (!ValidCoordinate(v)) return Fail(error, "cooked data hold a vertex that is not finite or out of range");
  return true;
}

}  // namespace

// Table-driven CRC-32 that can be continued: start with 0 and pass each result back in. The
// inversion on entry undoes the one on exit, so Crc32(Crc32(0, a), b) equals the CRC of a followed
// by b. Reader relies on this, since its pieces need not match the ones that were written.
PxU32 Crc32(PxU32 crc, const void* data, std::size_t size) {
  static const auto table = [] {
    std::array<PxU32, 256> t{};
    for (PxU32 i = 0; i < 256; ++i) {
      PxU32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  const auto* p = static_cast<const PxU8*>(data);
  crc = ~crc;
  // The low byte of the CRC mixed with the next data byte picks the table entry, which stands for
  // eight single-bit steps.
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The finite test covers NaN and infinity; the limit then keeps products of two coordinates near
// 1e36, well inside the float range of about 3.4e38.
bool ValidCoordinate(const PxVec3& v) {
  return v.isFinite() && std::fabs(v.x) <= kMaxCoordinate && std::fabs(v.y) <= kMaxCoordinate &&
         std::fabs(v.z) <= kMaxCoordinate;
}

// A single triangle gives 16 header bytes, 8 for counts, 36 for vertices, 12 for indices and 4 for
// the trailer: 76 in all.
std::vector<PxU8> Write(const TriangleData& mesh) {
  Writer w;
  w.Header(kKindTriangle);
  w.U32(PxU32(mesh.vertices.size()));
  w.U32(PxU32(mesh.indices.size() / 3));
  for (const PxVec3& v : mesh.vertices) w.Vec(v);
  for (PxU32 i : mesh.indices) w.U32(i);
  w.Trailer();
  // out is a member of a local, which return would copy without the explicit move.
  return std::move(w.out);
}

std::vector<PxU8> Write(const ConvexData& mesh) {
  Writer w;
  w.Header(kKindConvex);
  w.U32(PxU32(mesh.vertices.size()));
  w.U32(PxU32(mesh.polygons.size()));
  w.U32(PxU32(mesh.indices.size()));
  for (const PxVec3& v : mesh.vertices) w.Vec(v);
  // Each polygon takes 20 bytes, 16 for the plane and 2 + 2 for the corner count and first index.
  // The decoder in Read uses the same offsets, so both must change together, along with kVersion.
  for (const PxHullPolygon& p : mesh.polygons) {
    for (PxReal f : p.mPlane) w.F32(f);
    w.U16(p.mNbVerts);
    w.U16(p.mIndexBase);
  }
  w.Bytes(mesh.indices.data(), mesh.indices.size());
  w.Trailer();
  return std::move(w.out);
}

bool Read(PxInputStream& stream, TriangleData& mesh, std::string& error) {
  Reader reader(stream);
  if (!ReadHeader(reader, kKindTriangle, error)) return false;
  PxU32 vertexCount, triangleCount;
  if (!reader.U32(vertexCount) || !reader.U32(triangleCount)) return Fail(error, "cooked data truncated (counts)");
  if (vertexCount < 3 || vertexCount > kMaxTriangleVertices)
    return Fail(error, "cooked triangle mesh has a bad vertex count " + std::to_string(vertexCount));
  if (triangleCount < 1 || triangleCount > kMaxTriangles)
    return Fail(error, "cooked triangle mesh has a bad triangle count " + std::to_string(triangleCount));
  if (!ReadVertices(reader, vertexCount, mesh.vertices, error)) return false;
  // The product cannot wrap: triangleCount is at most 2^24 here, giving 50331648 indices.
  if (!reader.Array(mesh.indices, triangleCount * 3, 4, LoadU32))
    return Fail(error, "cooked data truncated (triangles)");
  if (!ReadTrailer(reader, error)) return false;
  for (PxU32 index : mesh.indices)
    if (index >= vertexCount) return Fail(error, "cooked triangle mesh has an index out of range");
  return true;
}

bool Read(PxInputStream& stream, ConvexData& mesh, std::string& error) {
  Reader reader(stream);
  if (!ReadHeader(reader, kKindConvex, error)) return false;
  PxU32 vertexCount, polygonCount, indexCount;
  if (!reader.U32(vertexCount) || !reader.U32(polygonCount) || !reader.U32(indexCount))
    return Fail(error, "cooked data truncated (counts)");
  if (vertexCount < 4 || vertexCount > kMaxConvexVertices)
    return Fail(error, "cooked convex mesh has a bad vertex count " + std::to_string(vertexCount));
  if (polygonCount < 4 || polygonCount > kMaxConvexPolygons)
    return Fail(error, "cooked convex mesh has a bad polygon count " + std::to_string(polygonCount));
  // Every polygon needs at least three corners, so 4 polygons need 12 indices or more.
  // polygonCount is already bounded, which keeps the product small.
  if (indexCount < 3 * polygonCount || indexCount > kMaxConvexIndices)
    return Fail(error, "cooked convex mesh has a bad index count " + std::to_string(indexCount));
  if (!ReadVertices(reader, vertexCount, mesh.vertices, error)) return false;
  if (!reader.Array(mesh.polygons, polygonCount, 20, [](const PxU8* b) {
        PxHullPolygon p;
        for (int i = 0; i < 4; ++i) p.mPlane[i] = LoadF32(b + 4 * i);
        p.mNbVerts = LoadU16(b + 16);
        p.mIndexBase = LoadU16(b + 18);
        return p;
      }))
    return Fail(error, "cooked data truncated (polygons)");
  if (!reader.Array(mesh.indices, indexCount, 1, [](const PxU8* b) { return *b; }))
    return Fail(error, "cooked data truncated (indices)");
  if (!ReadTrailer(reader, error)) return false;
  return CheckConvex(mesh, error);
}

// Requires valid coordinates, as it does not test them itself. Planes satisfy n.dot(x) + d = 0
// with n pointing outward, so points inside give negative values.
bool CheckConvex(const ConvexData& mesh, std::string& error) {
  PxBounds3 bounds;
  for (const PxVec3& v : mesh.vertices) bounds.include(v);
  // The tolerance follows the size of the mesh: a hull 2 units across allows 0.002. The floor
  // keeps it above zero when all vertices coincide.
  const PxReal extent = std::max(bounds.getDimensions().maxElement(), 1e-6f);
  const PxReal tolerance = 1e-3f * extent;
  for (const PxHullPolygon& p : mesh.polygons) {
    // Tested before any index is fetched. With 12 indices, a polygon of 4 corners may start at 8
    // but not at 9.
    if (p.mNbVerts < 3 || PxU32(p.mIndexBase) + p.mNbVerts > mesh.indices.size())
      return Fail(error, "cooked convex mesh has a polygon outside its index buffer");
    const PxVec3 n(p.mPlane[0], p.mPlane[1], p.mPlane[2]);
    // Must precede the distance tests, because a NaN distance compares false with the tolerance
    // and would pass as being on the plane.
    if (!n.isFinite() || !std::isfinite(p.mPlane[3]) || std::fabs(n.magnitude() - 1) > 1e-3f)
      return Fail(error, "cooked convex mesh has a bad polygon plane");
    for (PxU32 k = 0; k < p.mNbVerts; ++k) {
      const PxU32 index = mesh.indices[p.mIndexBase + k];
      if (index >= mesh.vertices.size()) return Fail(error, "cooked convex mesh has an index out of range");
      if (std::fabs(n.dot(mesh.vertices[index]) + p.mPlane[3]) > tolerance)
        return Fail(error, "cooked convex mesh has a corner off its polygon's plane");
    }
    // No vertex may lie in front of any face. For the face x = 1 of a cube from -1 to 1, d is -1:
    // a vertex at x = -1 gives -2 and passes, while one at x = 1.01 gives 0.01 and fails.
    for (const PxVec3& v : mesh.vertices)
      if (n.dot(v) + p.mPlane[3] > tolerance) return Fail(error, "cooked convex mesh is not convex");
  }
  return true;
}

}  // namespace physx::detail::cooked
