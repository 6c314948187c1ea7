#pragma once
// The visual-debugger connection. No debugger is ever contacted: a request
// for a connection is recorded in the connection manager and answered with
// no connection.
#include "physx/PxFlags.h"

namespace physx {

struct PxVisualDebuggerConnectionFlag {
  enum Enum { eDEBUG = (1 << 0), ePROFILE = (1 << 1), eMEMORY = (1 << 2) };
};
using PxVisualDebuggerConnectionFlags = PxFlags<PxVisualDebuggerConnectionFlag::Enum, PxU32>;
PX_FLAGS_OPERATORS(PxVisualDebuggerConnectionFlag::Enum, PxU32)

class PX_API PxVisualDebuggerConnection {
 public:
  virtual void release() = 0;

 protected:
  virtual ~PxVisualDebuggerConnection() = default;
};

// One recorded request for a connection.
struct PxVisualDebuggerConnectionRequest {
  char host[256];
  int port;
  unsigned int timeoutInMilliseconds;
  PxVisualDebuggerConnectionFlags flags;
};

class PX_API PxVisualDebuggerConnectionManager {
 public:
  virtual bool isConnected() = 0;
  virtual void disconnect() = 0;
  virtual PxU32 getNbConnectionRequests() const = 0;
  virtual bool getConnectionRequest(PxU32 index, PxVisualDebuggerConnectionRequest& request) const = 0;

 protected:
  virtual ~PxVisualDebuggerConnectionManager() = default;
};

class PX_API PxVisualDebuggerExt {
 public:
  // Records the request and returns null; opens no socket.
  static PxVisualDebuggerConnection* createConnection(
      PxVisualDebuggerConnectionManager* manager, const char* host, int port, unsigned int timeoutInMilliseconds,
      PxVisualDebuggerConnectionFlags flags = getDefaultConnectionFlags());
  static PxVisualDebuggerConnectionFlags getAllConnectionFlags() {
    return PxVisualDebuggerConnectionFlag::eDEBUG | PxVisualDebuggerConnectionFlag::ePROFILE |
           PxVisualDebuggerConnectionFlag::eMEMORY;
  }
  static PxVisualDebuggerConnectionFlags getDefaultConnectionFlags() {
    return PxVisualDebuggerConnectionFlag::eDEBUG | PxVisualDebuggerConnectionFlag::ePROFILE;
  }
};

}  // namespace physx
