/*
 * Holds the requests in the order they were recorded, behind a mutex, so that one thread can read
 * them by index while another records.
 */
#pragma once
// The visual-debugger connection manager: it records requests and never
// connects.
#include <mutex>
#include <vector>
#include "Internal.h"

namespace physx::detail {

class VisualDebuggerManagerImpl final : public PxVisualDebuggerConnectionManager {
 public:
  bool isConnected() override { return false; }
  void disconnect() override {}
  PxU32 getNbConnectionRequests() const override;
  bool getConnectionRequest(PxU32 index, PxVisualDebuggerConnectionRequest& request) const override;

  void Record(const PxVisualDebuggerConnectionRequest& request);
  ~VisualDebuggerManagerImpl() override = default;

 private:
  // Mutable because the const getters lock it too.
  mutable std::mutex mutex_;
  std::vector<PxVisualDebuggerConnectionRequest> requests_;
};

}  // namespace physx::detail
