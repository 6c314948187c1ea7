/*
 * Separates the forms data is computed in from the forms it is kept in. XMVECTOR and XMMATRIX need
 * 16-byte alignment and feed SSE instructions, while the XMFLOAT types are ordinary floats that
 * can sit packed in structures and arrays. Values are loaded from storage into registers, worked
 * on there and stored back; none of the types here converts between the two forms by itself. The
 * constant unions let literals be written lane by lane and then used as registers. The size checks
 * at the end hold the layouts that such loads and stores count on.
 */
#pragma once
// Value types of the vector library: a four-lane SSE register, a matrix of
// four row vectors, and the plain storage types that are loaded into them.
// Points and directions are row vectors multiplied on the left of a matrix.
#include <xmmintrin.h>
#include <emmintrin.h>
#include <cstddef>
#include <cstdint>

// Calling-convention marker kept so code reads as on Windows; nothing here.
#define XM_CALLCONV

namespace DirectX {

constexpr float XM_PI = 3.141592654f;
constexpr float XM_2PI = 6.283185307f;
constexpr float XM_1DIVPI = 0.318309886f;
constexpr float XM_1DIV2PI = 0.159154943f;
constexpr float XM_PIDIV2 = 1.570796327f;
constexpr float XM_PIDIV4 = 0.785398163f;

// Masks are bitwise, so a lane has to be all zeros or all ones; any other pattern would mix bits
// of both operands.
constexpr std::uint32_t XM_SELECT_0 = 0x00000000u;
constexpr std::uint32_t XM_SELECT_1 = 0xFFFFFFFFu;

// Lane indices for swizzles (of one vector) and permutes (of two).
constexpr std::uint32_t XM_SWIZZLE_X = 0;
constexpr std::uint32_t XM_SWIZZLE_Y = 1;
constexpr std::uint32_t XM_SWIZZLE_Z = 2;
constexpr std::uint32_t XM_SWIZZLE_W = 3;
// The index is 4 times the vector number plus the lane, so Z of the second vector is 4 + 2 = 6.
constexpr std::uint32_t XM_PERMUTE_0X = 0;
constexpr std::uint32_t XM_PERMUTE_0Y = 1;
constexpr std::uint32_t XM_PERMUTE_0Z = 2;
constexpr std::uint32_t XM_PERMUTE_0W = 3;
constexpr std::uint32_t XM_PERMUTE_1X = 4;
constexpr std::uint32_t XM_PERMUTE_1Y = 5;
constexpr std::uint32_t XM_PERMUTE_1Z = 6;
constexpr std::uint32_t XM_PERMUTE_1W = 7;

// The parentheses make the factor a compile-time constant, leaving one multiplication at run time:
// 90 degrees gives about 1.5708.
constexpr float XMConvertToRadians(float degrees) { return degrees * (XM_PI / 180.0f); }
constexpr float XMConvertToDegrees(float radians) { return radians * (180.0f / XM_PI); }

using XMVECTOR = __m128;
// Parameter forms: the first vectors travel in registers, later ones by reference.
using FXMVECTOR = const XMVECTOR;
using GXMVECTOR = const XMVECTOR;
using HXMVECTOR = const XMVECTOR;
using CXMVECTOR = const XMVECTOR&;

// Vector constants written as floats, unsigned or signed integers.
struct alignas(16) XMVECTORF32 {
  // The array comes first because brace initialisation fills a union's first member; element 0
  // becomes lane x.
  union {
    float f[4];
    XMVECTOR v;
  };
  operator XMVECTOR() const { return v; }
  operator const float*() const { return f; }
  // Reinterprets the bits without converting the numbers: a lane holding 1.0f reads as 0x3F800000,
  // not 1.
  operator __m128i() const { return _mm_castps_si128(v); }
};

// Suits masks: 0xFFFFFFFF is a NaN when read as a float, yet its bits survive because the union
// never converts them.
struct alignas(16) XMVECTORU32 {
  union {
    std::uint32_t u[4];
    XMVECTOR v;
  };
  operator XMVECTOR() const { return v; }
  operator __m128i() const { return _mm_castps_si128(v); }
};

// An integer 1 seen through v is a tiny denormal, not 1.0f; a numeric value needs an explicit
// integer-to-float conversion.
struct alignas(16) XMVECTORI32 {
  union {
    std::int32_t i[4];
    XMVECTOR v;
  };
  operator XMVECTOR() const { return v; }
  operator __m128i() const { return _mm_castps_si128(v); }
};

// Declared ahead so that the reference aliases exist before the struct, whose own members take
// them as parameters.
struct XMMATRIX;
using FXMMATRIX = const XMMATRIX&;
using CXMMATRIX = const XMMATRIX&;

// Four row vectors; r[3] holds the translation of an affine transform.
struct alignas(16) XMMATRIX {
  // A row vector transforms to x r[0] + y r[1] + z r[2] + w r[3], so w = 1 picks up the
  // translation and w = 0 leaves it out.
  XMVECTOR r[4];

  // Leaves the rows uninitialised, so assign all four before reading.
  XMMATRIX() = default;
  XMMATRIX(FXMVECTOR r0, FXMVECTOR r1, FXMVECTOR r2, CXMVECTOR r3) : r{r0, r1, r2, r3} {}
  XMMATRIX(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20, float m21,
           float m22, float m23, float m30, float m31, float m32, float m33);
  explicit XMMATRIX(const float* array);

  XMMATRIX operator+() const { return *this; }
  XMMATRIX operator-() const;

  XMMATRIX& operator+=(FXMMATRIX m);
  XMMATRIX& operator-=(FXMMATRIX m);
  XMMATRIX& operator*=(FXMMATRIX m);
  XMMATRIX& operator*=(float s);
  XMMATRIX& operator/=(float s);

  XMMATRIX operator+(FXMMATRIX m) const;
  XMMATRIX operator-(FXMMATRIX m) const;
  // Order matters: with row vectors v (A B) = (v A) B, so the left factor acts first.
  XMMATRIX operator*(FXMMATRIX m) const;
  XMMATRIX operator*(float s) const;
  XMMATRIX operator/(float s) const;

  friend XMMATRIX operator*(float s, FXMMATRIX m);
};

struct XMFLOAT2 {
  float x;
  float y;

  // A plain declaration leaves the members indeterminate, while empty braces zero them.
  XMFLOAT2() = default;
  constexpr XMFLOAT2(float x_, float y_) : x(x_), y(y_) {}
  explicit XMFLOAT2(const float* a) : x(a[0]), y(a[1]) {}
  // Compares exactly, member by member: NaN is unequal to itself and +0 equals -0.
  bool operator==(const XMFLOAT2&) const = default;
};

// Alignment also pads the size to 16, so arrays step by 16 bytes instead of 8.
struct alignas(16) XMFLOAT2A : public XMFLOAT2 {
  using XMFLOAT2::XMFLOAT2;
};

struct XMFLOAT3 {
  float x;
  float y;
  float z;

  XMFLOAT3() = default;
  constexpr XMFLOAT3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  explicit XMFLOAT3(const float* a) : x(a[0]), y(a[1]), z(a[2]) {}
  bool operator==(const XMFLOAT3&) const = default;
};

// The 12 bytes of data gain 4 of padding, so an aligned 16-byte access stays inside the object.
struct alignas(16) XMFLOAT3A : public XMFLOAT3 {
  using XMFLOAT3::XMFLOAT3;
};

struct XMFLOAT4 {
  float x;
  float y;
  float z;
  float w;

  XMFLOAT4() = default;
  constexpr XMFLOAT4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  explicit XMFLOAT4(const float* a) : x(a[0]), y(a[1]), z(a[2]), w(a[3]) {}
  bool operator==(const XMFLOAT4&) const = default;
};

struct alignas(16) XMFLOAT4A : public XMFLOAT4 {
  using XMFLOAT4::XMFLOAT4;
};

// 3x3 rotation or scale without translation.
struct XMFLOAT3X3 {
  // Both views share storage, with names counting from 1 and indices from 0: _23 is m[1][2]. The
  // constructor from separate floats makes the named view active, so constant expressions can read
  // only that one.
  union {
    struct {
      float _11, _12, _13;
      float _21, _22, _23;
      float _31, _32, _33;
    };
    float m[3][3];
  };

  XMFLOAT3X3() = default;
  constexpr XMFLOAT3X3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22)
      : _11(m00), _12(m01), _13(m02), _21(m10), _22(m11), _23(m12), _31(m20), _32(m21), _33(m22) {}
  explicit XMFLOAT3X3(const float* a) {
    // Row-major order: a[5] goes to m[1][2].
    for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = a[i];
  }
  // Indices are not range-checked; both must be below 3.
  float operator()(std::size_t row, std::size_t column) const { return m[row][column]; }
  float& operator()(std::size_t row, std::size_t column) { return m[row][column]; }
};

// An affine transform in 48 bytes: three axis rows, then the translation row;
// the missing fourth column is (0, 0, 0, 1).
struct XMFLOAT4X3 {
  union {
    struct {
      float _11, _12, _13;
      float _21, _22, _23;
      float _31, _32, _33;
      float _41, _42, _43;
    };
    float m[4][3];
  };

  XMFLOAT4X3() = default;
  constexpr XMFLOAT4X3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22, float m30, float m31, float m32)
      : _11(m00),
        _12(m01),
        _13(m02),
        _21(m10),
        _22(m11),
        _23(m12),
        _31(m20),
        _32(m21),
        _33(m22),
        _41(m30),
        _42(m31),
        _43(m32) {}
  explicit XMFLOAT4X3(const float* a) {
    // Reads twelve floats, three to a row, so the translation starts at a[9], stored in m[3][0].
    for (int i = 0; i < 12; ++i) m[i / 3][i % 3] = a[i];
  }
  float operator()(std::size_t row, std::size_t column) const { return m[row][column]; }
  float& operator()(std::size_t row, std::size_t column) { return m[row][column]; }
};

// 48 is already a multiple of 16, so alignment adds no padding.
struct alignas(16) XMFLOAT4X3A : public XMFLOAT4X3 {
  using XMFLOAT4X3::XMFLOAT4X3;
};

struct XMFLOAT4X4 {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };

  XMFLOAT4X4() = default;
  constexpr XMFLOAT4X4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                       float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
      : _11(m00),
        _12(m01),
        _13(m02),
        _14(m03),
        _21(m10),
        _22(m11),
        _23(m12),
        _24(m13),
        _31(m20),
        _32(m21),
        _33(m22),
        _34(m23),
        _41(m30),
        _42(m31),
        _43(m32),
        _44(m33) {}
  explicit XMFLOAT4X4(const float* a) {
    // Sixteen floats by rows: a[14] lands in m[3][2], the z translation of an affine transform.
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = a[i];
  }
  float operator()(std::size_t row, std::size_t column) const { return m[row][column]; }
  float& operator()(std::size_t row, std::size_t column) { return m[row][column]; }
};

struct alignas(16) XMFLOAT4X4A : public XMFLOAT4X4 {
  using XMFLOAT4X4::XMFLOAT4X4;
};

// Padding in these types would break code that treats them as consecutive floats.
static_assert(sizeof(XMFLOAT2) == 8 && sizeof(XMFLOAT3) == 12 && sizeof(XMFLOAT4) == 16);
static_assert(sizeof(XMFLOAT3A) == 16 && alignof(XMFLOAT4A) == 16);
static_assert(sizeof(XMFLOAT3X3) == 36 && sizeof(XMFLOAT4X3) == 48 && sizeof(XMFLOAT4X4) == 64);
static_assert(sizeof(XMMATRIX) == 64 && alignof(XMMATRIX) == 16);

}  // namespace DirectX
