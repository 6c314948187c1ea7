// Apartments per thread, class registrations and the in-process servers
// installed with the system.
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>
#include "win32/Com.h"
#include "win32/ComPtr.h"
#include "win32/Errors.h"
#include "win32/Loader.h"

namespace {

// Each thread's nesting depth of successful initialisations; the mode matters only while the count
// is above zero.
struct Apartment {
  unsigned count = 0;
  bool multithreaded = false;
};
thread_local Apartment apartment;
// Counts threads, not calls: only a thread's first multithreaded initialisation and its last
// matching uninitialise change it.
std::atomic<int> multithreadedThreads{0};

struct Registration {
  DWORD cookie;
  CLSID clsid;
  DWORD context;
  DWORD flags;
  ComPtr<IUnknown> object;
};

struct Registry {
  std::shared_mutex lock;
  std::vector<Registration> entries;
  // Starts at 1, because CoRegisterClassObject hands back 0 when it fails.
  DWORD nextCookie = 1;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

struct InstalledServer {
  CLSID clsid;
  const char* library;
};

// The classes installed with the system and the library serving each.
constexpr InstalledServer kInstalled[] = {
    {MakeGuid("CACAF262-9370-4615-A13B-9F5539DA4C0A"), "PlatformWic.dll"},  // imaging factory
    {MakeGuid("317D06E8-5F24-433D-BDF7-79CE68D8ABC2"), "PlatformWic.dll"},  // imaging factory 2
};

// A thread that never initialised still passes while some other thread is in the multithreaded
// apartment.
bool InApartment() { return apartment.count > 0 || multithreadedThreads.load() > 0; }

// Takes the earliest registration with this class and at least one context bit in common with the
// request, and gives the caller its own reference.
HRESULT RegisteredObject(REFCLSID clsid, DWORD context, ComPtr<IUnknown>* out) {
  // Declared before the lock, so the registry's reference is released after the lock is free.
  ComPtr<IUnknown> singleUse;
  Registry& r = GetRegistry();
  std::unique_lock lock(r.lock);
  for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
    if (it->clsid != clsid || !(it->context & context)) continue;
    *out = it->object;
    // A single-use registration serves one request.
    if (it->flags == REGCLS_SINGLEUSE) {
      singleUse = std::move(it->object);
      r.entries.erase(it);
    }
    return S_OK;
  }
  return REGDB_E_CLASSNOTREG;
}

// Loads the library listed for the class and lets its DllGetClassObject answer. A failed load or
// lookup is returned as the thread's last error turned into an HRESULT.
HRESULT InstalledObject(REFCLSID clsid, REFIID riid, void** object) {
  for (const auto& server : kInstalled) {
    if (server.clsid != clsid) continue;
    // Servers stay loaded for the life of the process.
    HMODULE module = LoadLibraryA(server.library);
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    auto entry = GetProcAddressAs<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
    if (!entry) return HRESULT_FROM_WIN32(GetLastError());
    return entry(clsid, riid, object);
  }
  return REGDB_E_CLASSNOTREG;
}

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
  constexpr DWORD known = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
  if (reserved || (coInit & ~known)) return E_INVALIDARG;
  // Multithreaded is the absence of the apartment flag, so a coInit of 0 selects it.
  const bool multithreaded = !(coInit & COINIT_APARTMENTTHREADED);
  if (apartment.count > 0) {
    // A thread keeps its first mode until its count is back to zero; a refused call adds nothing
    // to the count and needs no CoUninitialize.
    if (apartment.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
    ++apartment.count;
    // S_FALSE is still a success and must be balanced: two initialisations need two CoUninitialize
    // calls.
    return S_FALSE;
  }
  apartment.count = 1;
  apartment.multithreaded = multithreaded;
  if (multithreaded) ++multithreadedThreads;
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  if (apartment.count == 0) return;
  if (--apartment.count == 0 && apartment.multithreaded) --multithreadedThreads;
}

// Registered objects come before installed servers, which are tried only when the context includes
// CLSCTX_INPROC_SERVER.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (serverInfo) return E_INVALIDARG;
  if (!InApartment()) return CO_E_NOTINITIALIZED;
  ComPtr<IUnknown> registered;
  // Once a registration matches, its QueryInterface result is final, even a failure. The query
  // runs after RegisteredObject has dropped the registry lock, so the object may call back into
  // these functions.
  if (SUCCEEDED(RegisteredObject(clsid, context, &registered))) return registered->QueryInterface(riid, object);
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  return InstalledObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  const HRESULT hr =
      CoGetClassObject(clsid, context, nullptr, uuid_of<IClassFactory>(), reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // Guards against a server that reports success without handing over a factory.
  if (!factory) return E_UNEXPECTED;
  return factory->CreateInstance(outer, riid, object);
}

// The registry holds a reference to the object until CoRevokeClassObject gets the cookie or, for a
// single-use registration, until the first request takes it.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!classObject || flags > REGCLS_MULTIPLEUSE || !(context & CLSCTX_ALL)) return E_INVALIDARG;
  Registry& r = GetRegistry();
  std::unique_lock lock(r.lock);
  const DWORD id = r.nextCookie++;
  r.entries.push_back(Registration{id, clsid, context, flags, ComPtr<IUnknown>(classObject)});
  *cookie = id;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  // Declared before the lock, so the object goes after the lock is free: its
  // destructor may call back.
  ComPtr<IUnknown> released;
  Registry& r = GetRegistry();
  std::unique_lock lock(r.lock);
  for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
    if (it->cookie != cookie) continue;
    released = std::move(it->object);
    r.entries.erase(it);
    return S_OK;
  }
  return CO_E_OBJNOTREG;
}
