#pragma once
// The process-wide side of the software device: what tests script and read,
// and what the window system answers.
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "d3d11/SoftwareDevice.h"

namespace SoftwareDevice::detail {

// Counts a call of that kind and answers the failure scripted for it, or S_OK.
HRESULT InjectedFailure(Call call);
// The next scripted Present result, if any.
std::optional<HRESULT> NextPresentResult();

void Log(LogEntry entry);
void Message(std::string text);

// The window's client size. Without a query: known is false and the result
// true (every window exists).
bool QueryClientSize(HWND window, UINT* width, UINT* height, bool* known);
HMONITOR PrimaryMonitor();

struct AdapterList {
  std::shared_ptr<const std::vector<AdapterConfig>> adapters;
  UINT64 generation = 0;
};
AdapterList CurrentAdapters();

// Window associations made through IDXGIFactory::MakeWindowAssociation.
void SetWindowAssociation(const void* factory, HWND window, UINT flags);
void DropWindowAssociations(const void* factory);
std::optional<UINT> WindowAssociation(HWND window);

// Swap chains by window, for the full-screen key. acquire runs under the
// registry's lock, so the owner cannot finish unregistering meanwhile; it
// answers a counted swap chain, or null when the owner is already going.
struct FullscreenTarget {
  const void* owner;
  HWND window;
  std::function<IDXGISwapChain*()> acquire;
};
void RegisterFullscreenTarget(FullscreenTarget target);
void UnregisterFullscreenTarget(const void* owner);

}  // namespace SoftwareDevice::detail
