#include "runtime/world/LuaParameterUse.h"
#include <cstdint>
#include <cstring>
#include <string>
extern "C" {
#include <lua.h>
}

namespace {

// Lua 5.1's instruction layout: a 6-bit operation, then A (8 bits), C and
// B (9 bits each); B and C name a constant instead of a register when their
// top bit is set.
enum Op : unsigned {
  kMove = 0,
  kGetTable = 6,
  kSetGlobal = 7,
  kSetUpval = 8,
  kSetTable = 9,
  kSelf = 11,
  kAdd = 12,
  kPow = 17,
  kUnm = 18,
  kNot = 19,
  kLen = 20,
  kConcat = 21,
  kEq = 23,
  kLt = 24,
  kLe = 25,
  kTestSet = 27,
  kCall = 28,
  kTailCall = 29,
  kReturn = 30,
  kForLoop = 31,
  kForPrep = 32,
  kTForLoop = 33,
  kSetList = 34,
  kVararg = 37,
};

struct Instruction {
  unsigned op, a, b, c;
  explicit Instruction(std::uint32_t i)
      : op(i & 0x3F), a((i >> 6) & 0xFF), b((i >> 23) & 0x1FF), c((i >> 14) & 0x1FF) {}
};

bool IsRegister(unsigned rk, unsigned r) { return rk < 0x100 && rk == r; }

// Whether the instruction may do more with register r than read a field of
// it, test it or compare it for equality.
bool Escapes(const Instruction& i, unsigned r) {
  switch (i.op) {
    case kMove:
      return i.b == r;
    case kGetTable:
      return IsRegister(i.c, r);  // r as the table is a field read; as the key it is used by identity
    case kSetGlobal:
    case kSetUpval:
    case kTestSet:
      return (i.op == kTestSet ? i.b : i.a) == r;
    case kSetTable:
      return i.a == r || IsRegister(i.b, r) || IsRegister(i.c, r);
    case kSelf:
      return i.b == r || IsRegister(i.c, r);
    case kUnm:
    case kLen:
      return i.b == r;
    case kConcat:
      return i.b <= r && r <= i.c;
    case kLt:
    case kLe:
      return IsRegister(i.b, r) || IsRegister(i.c, r);
    case kCall:
    case kTailCall:
      return i.b == 0 ? i.a <= r : i.a <= r && r < i.a + i.b;
    case kReturn:
      return i.b == 0 ? i.a <= r : i.a <= r && r + 1 < i.a + i.b;
    case kForLoop:
    case kForPrep:
      return i.a <= r && r <= i.a + 3;
    case kTForLoop:
      return i.a <= r && r <= i.a + 2;
    case kSetList:
      return i.b == 0 ? i.a <= r : i.a <= r && r <= i.a + i.b;
    default:
      if (i.op >= kAdd && i.op <= kPow) return IsRegister(i.b, r) || IsRegister(i.c, r);
      // The loads, upvalue and global reads, NOT, EQ, TEST, jumps, CLOSE,
      // VARARG and CLOSURE (whose captures follow as MOVE or GETUPVAL) read
      // no register in a way that matters; anything unknown escapes.
      return i.op > kVararg;
  }
}

int Collect(lua_State*, const void* data, std::size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return 0;
}

// Reads the dumped main function's header fields and code.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  bool Header() {
    // Signature, version 5.1, official format, little-endian, then the sizes
    // of int, size_t, Instruction and lua_Number, and the integral flag.
    static const char expected[] = {
        '\x1b', 'L', 'u', 'a', '\x51', 0, 1, static_cast<char>(sizeof(int)), static_cast<char>(sizeof(std::size_t)), 4};
    if (bytes_.size() < 12 || std::memcmp(bytes_.data(), expected, sizeof expected) != 0) return false;
    at_ = 12;
    return true;
  }
  bool Skip(std::size_t n) {
    if (bytes_.size() - at_ < n) return false;
    at_ += n;
    return true;
  }
  template <typename T>
  bool Read(T* value) {
    if (bytes_.size() - at_ < sizeof(T)) return false;
    std::memcpy(value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

bool OnlyReadsParameter(lua_State* L, int index, int parameter) {
  if (parameter < 0 || lua_type(L, index) != LUA_TFUNCTION || lua_iscfunction(L, index)) return false;
  std::string bytes;
  lua_pushvalue(L, index);
  const int failed = lua_dump(L, &Collect, &bytes);
  lua_pop(L, 1);
  if (failed) return false;

  Reader reader(bytes);
  std::size_t sourceLength = 0;
  int lines[2];
  unsigned char upvalues = 0, parameters = 0, vararg = 0, stack = 0;
  int count = 0;
  if (!reader.Header() || !reader.Read(&sourceLength) || !reader.Skip(sourceLength) || !reader.Read(&lines[0]) ||
      !reader.Read(&lines[1]) || !reader.Read(&upvalues) || !reader.Read(&parameters) || !reader.Read(&vararg) ||
      !reader.Read(&stack) || !reader.Read(&count) || count < 0) {
    return false;
  }
  const unsigned r = static_cast<unsigned>(parameter);
  // A parameter beyond the declared ones reaches the function only through
  // "...": that is a use; without "..." it never reaches it.
  if (r >= parameters) return vararg == 0;
  for (int n = 0; n < count; ++n) {
    std::uint32_t word = 0;
    if (!reader.Read(&word)) return false;
    const Instruction i(word);
    if (Escapes(i, r)) return false;
    // A SETLIST whose C is 0 keeps its real C in the next word.
    if (i.op == kSetList && i.c == 0) {
      if (!reader.Read(&word)) return false;
      ++n;
    }
  }
  return true;
}
