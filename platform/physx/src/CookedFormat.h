#pragma once
// Our cooked mesh bytes, little-endian:
//   header   "QPXM", u32 version (1), u32 kind (1 convex, 2 triangle), u32 0
//   triangle u32 vertex count, u32 triangle count,
//            vertices (3 x f32 each), triangles (3 x u32 each)
//   convex   u32 vertex count, u32 polygon count, u32 index count,
//            vertices (3 x f32 each),
//            polygons (plane 4 x f32 with the outward normal, u16 corner
//            count, u16 first index),
//            indices (u8 each)
//   trailer  u32 CRC-32 of every byte before it
// Readers trust nothing: every count is bounded, the stream is read in
// pieces so a count never turns into memory the bytes do not back, and
// every index and value is checked.
#include <string>
#include <vector>
#include "Internal.h"

namespace physx::detail::cooked {

constexpr PxU32 kVersion = 1;
constexpr PxU32 kKindConvex = 1;
constexpr PxU32 kKindTriangle = 2;
constexpr PxU32 kMaxTriangleVertices = 1u << 24;
constexpr PxU32 kMaxTriangles = 1u << 24;
constexpr PxU32 kMaxConvexVertices = 256;
constexpr PxU32 kMaxConvexPolygons = 255;
constexpr PxU32 kMaxConvexIndices = 4096;
// Coordinates beyond this are refused, so that products stay finite.
constexpr PxReal kMaxCoordinate = 1e18f;

struct TriangleData {
  std::vector<PxVec3> vertices;
  std::vector<PxU32> indices;  // three per triangle
};

struct ConvexData {
  std::vector<PxVec3> vertices;
  std::vector<PxHullPolygon> polygons;
  std::vector<PxU8> indices;
};

std::vector<PxU8> Write(const TriangleData& mesh);
std::vector<PxU8> Write(const ConvexData& mesh);

// False with a message for bytes that are no well-formed mesh of the kind.
bool Read(PxInputStream& stream, TriangleData& mesh, std::string& error);
bool Read(PxInputStream& stream, ConvexData& mesh, std::string& error);

// Checks that decide whether a mesh can be used (shared with cooking).
bool ValidCoordinate(const PxVec3& v);
bool CheckConvex(const ConvexData& mesh, std::string& error);

PxU32 Crc32(PxU32 crc, const void* data, std::size_t size);

}  // namespace physx::detail::cooked
