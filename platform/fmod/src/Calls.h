#pragma once
// The prologue of every call: outputs are cleared by the caller first, then
// the call takes the lock, counts itself, answers with a scripted result,
// and resolves its own handle.
#include "Objects.h"

#define FMOD_ENTER(call)                              \
  const fmodimpl::Entry entry_(FmodTest::Call::call); \
  if (entry_.Scripted()) return entry_.Result()

#define FMOD_ENTER_AS(call, Type, name)                    \
  FMOD_ENTER(call);                                        \
  auto* const name = fmodimpl::Find<fmodimpl::Type>(this); \
  if (!name) return FMOD_ERR_INVALID_HANDLE

#define FMOD_IS_VALID(Type)            \
  const auto lock_ = fmodimpl::Lock(); \
  return fmodimpl::Find<fmodimpl::Type>(this) != nullptr

namespace fmodimpl {
template <typename T>
void Clear(T* out) {
  if (out) *out = T{};
}
}  // namespace fmodimpl
