#pragma once
// Process-wide numeric ids of event names, issued from 1 on first use.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include "foundation/Export.h"

class QUORVEL_EXPORT EventId {
 public:
  constexpr EventId() = default;
  constexpr explicit EventId(std::uint64_t value) : value_(value) {}

  // The id of a name, issued when the name is new. Safe from any thread.
  static EventId FromName(std::string_view name);
  // The name of an issued id; throws for an id that was never issued.
  static std::string GetName(EventId id);

  constexpr std::uint64_t Value() const { return value_; }
  constexpr bool operator==(const EventId&) const = default;
  constexpr auto operator<=>(const EventId&) const = default;

 private:
  std::uint64_t value_ = 0;
};

template <>
struct std::hash<EventId> {
  std::size_t operator()(const EventId& id) const noexcept { return std::hash<std::uint64_t>()(id.Value()); }
};
