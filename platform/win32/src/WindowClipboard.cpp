// The clipboard and the global memory blocks that carry its data. Text goes
// to and from the shell provider, so a test's provider sees what the
// program copies and scripts what it pastes.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
#include "WindowInternal.h"
#include "win32/Errors.h"
#include "win32/Shell.h"
#include "win32/Text.h"

namespace {

// An exclusive limit of 2 GiB: AllocLocked refuses a request of exactly this size too.
constexpr SIZE_T kLargestBlock = SIZE_T{1} << 31;

// size keeps what the caller asked for, so a zero-byte block reports 0 although one byte stands
// behind its handle.
struct Block {
  std::unique_ptr<BYTE[]> bytes;
  SIZE_T size = 0;
  int locks = 0;
};

// One mutex guards all of this, and it is not recursive: a helper named Locked expects it to be
// held and must not take it again.
struct Clipboard {
  std::mutex mutex;
  std::unordered_map<HGLOBAL, Block> blocks;  // the handle is the block's address
  // Id of the thread that has the clipboard open, with 0 for nobody.
  DWORD openBy = 0;
  bool busy = false;
  // Handles the clipboard owns, by format, with the text they were made of.
  std::map<UINT, HGLOBAL> owned;
  // GetClipboardData compares this with the provider's current text to tell whether a handle it
  // gave out earlier is still up to date.
  std::map<UINT, std::string> ownedText;
  std::map<UINT, std::vector<BYTE>> other;  // formats that are not text
};

// Never destroyed, so threads still running while the process ends can go on using it.
Clipboard& Board() {
  static auto* board = new Clipboard;
  return *board;
}

bool IsText(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }

// Gives zeroed memory whatever flags GlobalAlloc was passed. The handle is the address of the
// bytes themselves, and moving the Block into the map leaves that heap array where it is, so the
// handle stays valid.
HGLOBAL AllocLocked(Clipboard& c, SIZE_T bytes) {
  if (bytes >= kLargestBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block block;
  block.size = bytes;
  block.bytes.reset(new BYTE[bytes ? bytes : 1]());
  HGLOBAL handle = block.bytes.get();
  c.blocks.emplace(handle, std::move(block));
  return handle;
}

// Drops the clipboard's hold on one format and frees its block, unless the block is keep.
// SetClipboardData passes the incoming handle as keep, because putting the same handle on the
// clipboard twice would otherwise free the data just set.
void FreeOwnedLocked(Clipboard& c, UINT format, HGLOBAL keep = nullptr) {
  auto it = c.owned.find(format);
  if (it == c.owned.end()) return;
  if (it->second != keep) c.blocks.erase(it->second);
  c.owned.erase(it);
  c.ownedText.erase(format);
}

// The block behind a handle, or null with ERROR_INVALID_HANDLE as the last error.
Block* FindBlockLocked(Clipboard& c, HGLOBAL memory) {
  auto it = c.blocks.find(memory);
  if (it == c.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

bool OpenHere(Clipboard& c) {
  if (c.openBy != win32window::CurrentThread()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
  }
  return true;
}

}  // namespace

namespace win32window {
// Frees only blocks the clipboard owns; blocks a caller still holds and the provider's text stay
// as they are.
void ResetClipboard() {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  for (auto& [format, handle] : c.owned) c.blocks.erase(handle);
  c.owned.clear();
  c.ownedText.clear();
  c.other.clear();
  c.openBy = 0;
  c.busy = false;
}

void SetClipboardBusyFlag(bool busy) {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  c.busy = busy;
}
}  // namespace win32window

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  return AllocLocked(c, bytes);
}

// Follows the Win32 convention: null means success, and a failure hands the same handle back.
HGLOBAL GlobalFree(HGLOBAL memory) {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  // Once SetClipboardData has taken a block, the caller may no longer free it; the clipboard does
  // so when the format is replaced or emptied.
  const bool ownedByClipboard =
      std::any_of(c.owned.begin(), c.owned.end(), [&](const auto& entry) { return entry.second == memory; });
  if (!memory || ownedByClipboard || !c.blocks.erase(memory)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  return nullptr;
}

LPVOID GlobalLock(HGLOBAL memory) {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  Block* block = FindBlockLocked(c, memory);
  if (!block) return nullptr;
  block->locks++;
  return block->bytes.get();
}

// FALSE has two meanings, told apart by the last error: ERROR_SUCCESS when the count has reached
// zero, ERROR_INVALID_HANDLE for an unknown block. After two locks, the first unlock returns TRUE
// and the second FALSE with ERROR_SUCCESS.
BOOL GlobalUnlock(HGLOBAL memory) {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  Block* block = FindBlockLocked(c, memory);
  if (!block) return FALSE;
  if (block->locks > 0) block->locks--;
  if (block->locks == 0) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  return TRUE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  Block* block = FindBlockLocked(c, memory);
  if (!block) return 0;
  return block->size;
}

// The window check comes before the clipboard mutex is taken, so the window lock is never acquired
// inside it. The thread that already has the clipboard open may open it again, but opens are not
// counted: one CloseClipboard ends them all.
BOOL OpenClipboard(HWND owner) {
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  const DWORD me = win32window::CurrentThread();
  if (c.busy || (c.openBy && c.openBy != me)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.openBy = me;
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  if (!OpenHere(c)) return FALSE;
  c.openBy = 0;
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  if (!OpenHere(c)) return FALSE;
  CurrentShellProvider().SetClipboardText(std::string());
  for (auto& [format, handle] : c.owned) c.blocks.erase(handle);
  c.owned.clear();
  c.ownedText.clear();
  c.other.clear();
  return TRUE;
}

// Takes ownership of the block on success; on failure the caller keeps it.
HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  if (!OpenHere(c)) return nullptr;
  auto it = c.blocks.find(data);
  if (it == c.blocks.end()) {
    // A null handle asks for delayed rendering, which is not offered.
    SetLastError(data ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const Block& block = it->second;
  std::string text;
  if (format == CF_UNICODETEXT) {
    const auto* wide = reinterpret_cast<const WCHAR*>(block.bytes.get());
    // The search for the terminator stops at the block's end, so unterminated text is taken whole.
    // A trailing odd byte is dropped: 7 bytes give 3 units.
    const std::size_t limit = block.size / sizeof(WCHAR);
    const std::size_t n = std::find(wide, wide + limit, WCHAR{0}) - wide;
    text = Utf16ToUtf8(std::u16string_view(wide, n));
    CurrentShellProvider().SetClipboardText(text);
  } else if (format == CF_TEXT) {
    const auto* narrow = reinterpret_cast<const char*>(block.bytes.get());
    const std::size_t n = std::find(narrow, narrow + block.size, '\0') - narrow;
    text.assign(narrow, n);
    CurrentShellProvider().SetClipboardText(text);
  } else {
    c.other[format].assign(block.bytes.get(), block.bytes.get() + block.size);
  }
  // The clipboard now owns the block; text formats share one text.
  if (IsText(format)) {
    // Setting either text format replaces the text as a whole, so handles of both formats go.
    FreeOwnedLocked(c, CF_TEXT, data);
    FreeOwnedLocked(c, CF_UNICODETEXT, data);
    c.ownedText[format] = text;
  } else {
    FreeOwnedLocked(c, format, data);
  }
  c.owned[format] = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  if (!OpenHere(c)) return nullptr;
  if (!IsText(format)) {
    auto it = c.other.find(format);
    if (it == c.other.end()) return nullptr;
    if (auto owned = c.owned.find(format); owned != c.owned.end()) return owned->second;
    HGLOBAL handle = AllocLocked(c, it->second.size());
    if (handle) std::memcpy(c.blocks.at(handle).bytes.get(), it->second.data(), it->second.size());
    c.owned[format] = handle;
    return handle;
  }
  // The provider holds the real text, so a handle is made on demand in whichever format is asked
  // for. After CF_UNICODETEXT was set, asking for CF_TEXT yields a new block with the same text in
  // UTF-8.
  const std::string text = CurrentShellProvider().GetClipboardText();
  if (text.empty()) return nullptr;
  // The handle stays valid until the clipboard's text changes.
  if (auto owned = c.owned.find(format); owned != c.owned.end()) {
    auto made = c.ownedText.find(format);
    if (made != c.ownedText.end() && made->second == text) return owned->second;
  }
  HGLOBAL handle = nullptr;
  if (format == CF_UNICODETEXT) {
    const std::u16string wide = Utf8ToUtf16(text);
    // One extra unit carries the terminator: "abc" takes 4 units, or 8 bytes.
    handle = AllocLocked(c, (wide.size() + 1) * sizeof(WCHAR));
    if (handle) std::memcpy(c.blocks.at(handle).bytes.get(), wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  } else {
    handle = AllocLocked(c, text.size() + 1);
    if (handle) std::memcpy(c.blocks.at(handle).bytes.get(), text.c_str(), text.size() + 1);
  }
  if (!handle) return nullptr;
  // The old handle is freed only after the new block exists, so a failed allocation leaves it in
  // place.
  FreeOwnedLocked(c, format);
  c.owned[format] = handle;
  c.ownedText[format] = text;
  return handle;
}

// Works without the clipboard being open. Both text formats count as available whenever the
// provider has any text.
BOOL IsClipboardFormatAvailable(UINT format) {
  if (IsText(format)) return CurrentShellProvider().GetClipboardText().empty() ? FALSE : TRUE;
  Clipboard& c = Board();
  std::lock_guard lock(c.mutex);
  return c.other.count(format) ? TRUE : FALSE;
}
