/*
 * Follows a path through a value tree without throwing on a missing member or a wrong kind. Child
 * replaces `current` as it descends. A failed step clears `ok`, which nothing here sets again, so
 * later steps leave `current` alone and a final getter returns its fallback. Callers test `ok`
 * afterwards to tell a found value from a fallback.
 */
#include "foundation/ValueQuery.h"

using namespace Serialization;

ValueQuery& ValueQuery::Child(const std::string& key) {
  Object* object = nullptr;
  const Value* member = nullptr;
  if (ok && current.TryAsObject(&object) && object->TryGet(key, &member)) {
    // The assignment shares the member's node before it drops the old object, which may be the
    // last owner of the map that `member` points into.
    current = *member;
  } else {
    ok = false;
  }
  return *this;
}

ValueQuery& ValueQuery::AsObject(Object** out) {
  *out = nullptr;
  if (ok && !current.TryAsObject(out)) ok = false;
  return *this;
}

ValueQuery& ValueQuery::AsArray(Array** out) {
  *out = nullptr;
  if (ok && !current.TryAsArray(out)) ok = false;
  return *this;
}

ValueQuery& ValueQuery::AsString(String** out) {
  *out = nullptr;
  if (ok && !current.TryAsString(out)) ok = false;
  return *this;
}

ValueQuery& ValueQuery::Get(Value* out) {
  if (ok) *out = current;
  return *this;
}

Bool ValueQuery::GetBool(bool fallback) {
  Bool* node = nullptr;
  if (ok && current.TryAsBool(&node)) return *node;
  ok = false;
  return Bool(fallback);
}

Number ValueQuery::GetNumber(std::int32_t fallback) {
  Number* node = nullptr;
  if (ok && current.TryAsNumber(&node)) return *node;
  ok = false;
  // The cast picks the integer constructor; a bare int32 would be ambiguous between the two.
  return Number(static_cast<std::int64_t>(fallback));
}

Number ValueQuery::GetNumber(double fallback) {
  Number* node = nullptr;
  if (ok && current.TryAsNumber(&node)) return *node;
  ok = false;
  return Number(fallback);
}

String ValueQuery::GetString(const std::function<std::string()>& fallback) {
  String* node = nullptr;
  if (ok && current.TryAsString(&node)) return *node;
  ok = false;
  return String(fallback());
}

String ValueQuery::GetStringOr(const char* fallback) {
  String* node = nullptr;
  if (ok && current.TryAsString(&node)) return *node;
  ok = false;
  return String(fallback ? fallback : "");
}

ValueQuery& ValueQuery::GetFloats(std::uint32_t n, float* out) {
  Array* array = nullptr;
  if (!ok || !current.TryAsArray(&array)) {
    ok = false;
    return *this;
  }
  // With n = 3 an array of 2 fails here, before anything is written.
  if ((n > 0 && array->Size() != n) || (n == 0 && array->Size() == 0)) {
    ok = false;
    return *this;
  }
  std::uint64_t i = 0;
  for (const Value& element : *array) {
    Number* number = nullptr;
    // Earlier elements stay written: [1, "x", 3] sets out[0] only.
    if (!element.TryAsNumber(&number)) {
      ok = false;
      break;
    }
    out[i++] = NarrowToFloat(number->AsDouble());
  }
  return *this;
}
