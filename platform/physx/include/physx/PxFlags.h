/*
 * Wraps an integer so that enumerators can be tested, combined and compared as a typed set. A set
 * starts empty, from one enumerator, or explicitly from a raw integer, and the operators then work
 * directly on the stored bits. The macro at the end covers two plain enumerators, whose built-in |
 * yields an int that does not convert implicitly to a set. No operation checks that a stored bit
 * has an enumerator.
 */
#pragma once
// A set of bits of one enumeration, stored in an integer of the given width.
#include "physx/PxSimpleTypes.h"

namespace physx {

template <typename Enum, typename Storage>
class PxFlags {
 public:
  using InternalType = Storage;

  constexpr PxFlags() : bits_(0) {}
  // Implicit, so a lone enumerator can stand where a set is expected, as in a default argument.
  constexpr PxFlags(Enum e) : bits_(static_cast<Storage>(e)) {}
  constexpr explicit PxFlags(Storage bits) : bits_(bits) {}

  // Needs all bits of e: with bits_ at 1, asking for 3 gives 1 & 3 = 1, so false. A value of 0
  // counts as set even in an empty set.
  constexpr bool isSet(Enum e) const { return (bits_ & static_cast<Storage>(e)) == static_cast<Storage>(e); }
  PxFlags& set(Enum e) {
    bits_ = static_cast<Storage>(bits_ | static_cast<Storage>(e));
    return *this;
  }
  PxFlags& clear(Enum e) {
    bits_ = static_cast<Storage>(bits_ & ~static_cast<Storage>(e));
    return *this;
  }
  void raise(Enum e) { set(e); }

  constexpr explicit operator bool() const { return bits_ != 0; }
  constexpr explicit operator Storage() const { return bits_; }
  constexpr Storage value() const { return bits_; }

  constexpr bool operator==(PxFlags other) const { return bits_ == other.bits_; }
  constexpr bool operator!=(PxFlags other) const { return bits_ != other.bits_; }
  // Compares the whole set, not membership: bits 5 differ from enumerator 1, though isSet finds
  // it.
  constexpr bool operator==(Enum e) const { return bits_ == static_cast<Storage>(e); }
  constexpr bool operator!=(Enum e) const { return bits_ != static_cast<Storage>(e); }

  constexpr PxFlags operator|(PxFlags other) const { return PxFlags(static_cast<Storage>(bits_ | other.bits_)); }
  constexpr PxFlags operator|(Enum e) const { return *this | PxFlags(e); }
  constexpr PxFlags operator&(PxFlags other) const { return PxFlags(static_cast<Storage>(bits_ & other.bits_)); }
  constexpr PxFlags operator&(Enum e) const { return *this & PxFlags(e); }
  constexpr PxFlags operator^(PxFlags other) const { return PxFlags(static_cast<Storage>(bits_ ^ other.bits_)); }
  // Flips unnamed bits too: in 8-bit storage, 2 becomes 0xFD. The cast drops the upper bits that
  // integer promotion adds.
  constexpr PxFlags operator~() const { return PxFlags(static_cast<Storage>(~bits_)); }
  PxFlags& operator|=(PxFlags other) {
    bits_ = static_cast<Storage>(bits_ | other.bits_);
    return *this;
  }
  PxFlags& operator&=(PxFlags other) {
    bits_ = static_cast<Storage>(bits_ & other.bits_);
    return *this;
  }
  PxFlags& operator^=(PxFlags other) {
    bits_ = static_cast<Storage>(bits_ ^ other.bits_);
    return *this;
  }

 private:
  Storage bits_;
};

}  // namespace physx

// Lets two values of a flag enumeration combine into its flag set.
#define PX_FLAGS_OPERATORS(Enum, Storage)                                                                          \
  constexpr physx::PxFlags<Enum, Storage> operator|(Enum a, Enum b) {                                              \
    return physx::PxFlags<Enum, Storage>(static_cast<Storage>(static_cast<Storage>(a) | static_cast<Storage>(b))); \
  }                                                                                                                \
  constexpr physx::PxFlags<Enum, Storage> operator&(Enum a, Enum b) {                                              \
    return physx::PxFlags<Enum, Storage>(static_cast<Storage>(static_cast<Storage>(a) & static_cast<Storage>(b))); \
  }                                                                                                                \
  constexpr physx::PxFlags<Enum, Storage> operator~(Enum a) { return ~physx::PxFlags<Enum, Storage>(a); }
