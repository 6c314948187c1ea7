/*
 * Maps byte-string names to content objects and turns the map to and from bytes. The serialized
 * form is a 32-bit count, then one entry per child: a fixed header, the name, and the child's own
 * payload. GetSerializedSize and Serialize reserve the same header and name space per entry, which
 * keeps the measured size and the written bytes in step. ReadPayload splits each entry again and
 * rebuilds the child through the manager. Children may be sets too, so these three take a
 * NestingGuard first.
 */
#include "ContentNamedSet.h"
#include "ContentRecords.h"
#include "win32/Bstr.h"

namespace CImpl {
namespace {
constexpr UINT64 kEntryHeader = Content::kRecordPrefix + 2;  // u64 entry size, GUID, u16 name length
}

HRESULT ContentNamedSet::GetSerializedSize(UINT64* out) {
  if (!out) return E_POINTER;
  Content::NestingGuard nesting;
  if (!nesting.Ok()) return E_NOT_VALID_STATE;
  UINT64 total = 4;
  for (const auto& [name, child] : entries_)
    if (const HRESULT hr = Content::AddRecordSize(child.Get(), kEntryHeader + name.size(), &total); FAILED(hr))
      return hr;
  *out = total;
  return S_OK;
}

HRESULT ContentNamedSet::Serialize(UINT64 size, void* dest) {
  if (!dest || size < 4) return E_INVALIDARG;
  Content::NestingGuard nesting;
  if (!nesting.Ok()) return E_NOT_VALID_STATE;
  if (entries_.size() > UINT32_MAX) return E_NOT_VALID_STATE;
  auto* out = static_cast<unsigned char*>(dest);
  Content::StoreLE(out, static_cast<UINT32>(entries_.size()));
  UINT64 offset = 4;
  for (const auto& [name, child] : entries_) {
    unsigned char* entry = out + offset;
    UINT64 entrySize = 0;
    // The name counts as part of the header here: for a 4-byte name the child's payload starts at
    // 26 + 4 = 30. The name length and the name are then filled into that gap.
    const HRESULT hr = Content::WriteRecord(child.Get(), kEntryHeader + name.size(), size - offset, entry, &entrySize);
    if (FAILED(hr)) return hr;
    Content::StoreLE(entry + Content::kRecordPrefix, static_cast<UINT16>(name.size()));
    std::memcpy(entry + kEntryHeader, name.data(), name.size());
    offset += entrySize;
  }
  return S_OK;
}

HRESULT ContentNamedSet::Clear() {
  entries_.clear();
  return S_OK;
}

HRESULT ContentNamedSet::GetCount(UINT32* out) {
  if (!out) return E_POINTER;
  *out = static_cast<UINT32>(entries_.size());
  return S_OK;
}

HRESULT ContentNamedSet::GetName(UINT32 index, UINT16* nameLength, char** name) {
  if (!nameLength || !name) return E_POINTER;
  // One past the last index gives S_FALSE, so a caller can count up until it stops; anything
  // beyond is an error.
  if (index == entries_.size()) return S_FALSE;
  if (index > entries_.size()) return E_INVALIDARG;
  auto it = entries_.begin();
  std::advance(it, index);
  const std::string& text = it->first;
  // The caller owns the block and frees it with CoTaskMemFree. The extra byte is a terminator that
  // nameLength does not count.
  auto* block = static_cast<char*>(CoTaskMemAlloc(text.size() + 1));
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  *nameLength = static_cast<UINT16>(text.size());
  *name = block;
  return S_OK;
}

HRESULT ContentNamedSet::Contains(UINT16 nameLength, const char* name, BOOL* out) {
  if (!out) return E_POINTER;
  if (!name) return E_INVALIDARG;
  return Content::Guarded([&] {
    *out = entries_.count(std::string(name, nameLength)) ? TRUE : FALSE;
    return S_OK;
  });
}

HRESULT ContentNamedSet::Set(UINT16 nameLength, const char* name, Content::IContent* child) {
  if (!name || !child) return E_INVALIDARG;
  return Content::Guarded([&] {
    // An existing child under the same name is replaced.
    entries_[std::string(name, nameLength)] = child;
    return S_OK;
  });
}

HRESULT ContentNamedSet::Get(UINT16 nameLength, const char* name, Content::IContent** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!name) return E_INVALIDARG;
  return Content::Guarded([&] {
    const auto it = entries_.find(std::string(name, nameLength));
    if (it == entries_.end()) return E_NOT_FOUND;
    return it->second.CopyTo(out);
  });
}

HRESULT ContentNamedSet::ReadPayload(UINT64 size, const void* data) {
  if (!data || size < 4) return E_INVALIDARG;
  Content::NestingGuard nesting;
  if (!nesting.Ok()) return E_NOT_VALID_STATE;
  return Content::ForEachRecord(
      static_cast<const unsigned char*>(data), size, kEntryHeader, [&](const unsigned char* entry, UINT64 entrySize) {
        const GUID typeId = Content::LoadLE<GUID>(entry + 8);
        const UINT16 nameLength = Content::LoadLE<UINT16>(entry + Content::kRecordPrefix);
        // Checked before the name is read, and it also keeps the payload size below from wrapping:
        // a 100-byte entry with a 4-byte name leaves 70.
        if (entrySize < kEntryHeader + nameLength) return E_NOT_VALID_STATE;
        std::string name(reinterpret_cast<const char*>(entry + kEntryHeader), nameLength);
        // Names are unique within a set, so a repeated one in the data is refused, where Set would
        // replace.
        if (entries_.count(name)) return E_NOT_VALID_STATE;
        ComPtr<Content::IContent> child;
        const HRESULT hr = Content::ReadRecord(Manager(), typeId, entrySize - kEntryHeader - nameLength,
                                               entry + kEntryHeader + nameLength, &child);
        if (FAILED(hr)) return hr;
        entries_.emplace(std::move(name), std::move(child));
        return S_OK;
      });
}

}  // namespace CImpl
