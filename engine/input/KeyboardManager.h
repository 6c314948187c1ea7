#pragma once
// The keyboard system ("Keyboard"). Keys that scripts hold refer to it;
// what it reads and dispatches joins the engine with the input systems.
#include "foundation/Export.h"
#include "runtime/System.h"

class QUORVEL_EXPORT KeyboardManager : public System {
 public:
  ~KeyboardManager() override;
  std::uint32_t Priority() const override { return SystemPriority::Keyboard; }
};
