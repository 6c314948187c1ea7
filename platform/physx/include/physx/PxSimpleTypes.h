#pragma once
// Basic number types, export macros and the tag values of the physics API.
#include <cfloat>
#include <cstddef>
#include <cstdint>

#define PX_API __attribute__((visibility("default")))
#define PX_C_EXPORT extern "C"

// Version of the API these headers describe: 3.3.3.
#define PX_PHYSICS_VERSION 0x3030300

namespace physx {

using PxI8 = std::int8_t;
using PxU8 = std::uint8_t;
using PxI16 = std::int16_t;
using PxU16 = std::uint16_t;
using PxI32 = std::int32_t;
using PxU32 = std::uint32_t;
using PxI64 = std::int64_t;
using PxU64 = std::uint64_t;
using PxF32 = float;
using PxF64 = double;
using PxReal = float;
using PxExtended = double;
using PxType = PxU16;
using PxAgain = bool;

constexpr PxF32 PX_MAX_F32 = FLT_MAX;
constexpr PxU32 PX_MAX_U32 = 0xFFFFFFFFu;
constexpr PxReal PxPi = 3.141592653589793f;
constexpr PxReal PxHalfPi = 1.5707963267948966f;

// Tags that select the identity or zero constructors.
enum PxIDENTITY { PxIdentity };
enum PxZERO { PxZero };

}  // namespace physx
