/*
 * Keeps the connections asked for in a list behind one mutex. createConnection checks its
 * arguments, fills in a request and hands it to Record, and the getters read the list under the
 * same lock. The caller gets null whether or not the request was recorded.
 */
#include "VisualDebugger.h"
#include <cstring>

namespace physx {
namespace detail {

PxU32 VisualDebuggerManagerImpl::getNbConnectionRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return PxU32(requests_.size());
}

bool VisualDebuggerManagerImpl::getConnectionRequest(PxU32 index, PxVisualDebuggerConnectionRequest& request) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A bad index leaves request untouched.
  if (index >= requests_.size()) return false;
  request = requests_[index];
  return true;
}

void VisualDebuggerManagerImpl::Record(const PxVisualDebuggerConnectionRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(request);
}

}  // namespace detail

PxVisualDebuggerConnection* PxVisualDebuggerExt::createConnection(PxVisualDebuggerConnectionManager* manager,
                                                                  const char* host, int port,
                                                                  unsigned int timeoutInMilliseconds,
                                                                  PxVisualDebuggerConnectionFlags flags) {
  // The cast gives null both for a null manager and for one of another class, so one test covers
  // the two.
  auto* ours = dynamic_cast<detail::VisualDebuggerManagerImpl*>(manager);
  if (ours == nullptr) {
    PX_REPORT(eINVALID_PARAMETER, "PxVisualDebuggerExt::createConnection: no connection manager");
    return nullptr;
  }
  if (host == nullptr) {
    PX_REPORT(eINVALID_PARAMETER, "PxVisualDebuggerExt::createConnection: no host");
    return nullptr;
  }
  PxVisualDebuggerConnectionRequest request{};
  // The request starts zeroed and the copy stops one byte short, so a host that is too long is cut
  // but still ends in a zero.
  std::strncpy(request.host, host, sizeof request.host - 1);
  request.port = port;
  request.timeoutInMilliseconds = timeoutInMilliseconds;
  request.flags = flags;
  ours->Record(request);
  return nullptr;
}

}  // namespace physx
