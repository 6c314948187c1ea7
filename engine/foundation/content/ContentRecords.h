#pragma once
// One child record of a container: a u64 record size, the child's type id,
// header bytes of the container's own (an array has none, a named set the
// name), then the child's payload.
#include "Content.h"
#include "ContentCommon.h"
#include "win32/ComPtr.h"

namespace Content {

// The record size and type id that begin every child record.
constexpr UINT64 kRecordPrefix = 24;

// Adds the size of child's record, whose header (prefix included) is
// headerSize bytes, to *total; E_ARITHMETIC_OVERFLOW where it does not fit.
HRESULT AddRecordSize(IContent* child, UINT64 headerSize, UINT64* total);

// Writes child's record at record, which has room bytes: its size and type
// id, and the payload after headerSize bytes. The bytes between the prefix
// and headerSize are the caller's. *recordSize is the whole record's size.
HRESULT WriteRecord(IContent* child, UINT64 headerSize, UINT64 room, unsigned char* record, UINT64* recordSize);

// Walks the records that follow a container's u32 count in its payload of
// size bytes (at least 4): each record must hold its header of headerSize
// bytes and fit what is left. visit(record, recordSize) reads one record.
template <typename Visit>
HRESULT ForEachRecord(const unsigned char* payload, UINT64 size, UINT64 headerSize, Visit visit) {
  const UINT32 count = LoadLE<UINT32>(payload);
  UINT64 offset = 4;
  for (UINT32 i = 0; i < count; ++i) {
    const UINT64 remaining = size - offset;
    const unsigned char* record = payload + offset;
    if (remaining < headerSize) return E_NOT_VALID_STATE;
    const UINT64 recordSize = LoadLE<UINT64>(record);
    if (recordSize > remaining || recordSize < headerSize) return E_NOT_VALID_STATE;
    if (const HRESULT hr = visit(record, recordSize); FAILED(hr)) return hr;
    offset += recordSize;
  }
  return S_OK;
}

// The manager's factory for typeId builds the child from its payload. An
// unregistered type id gives 0x80070490; on failure *out stays empty.
HRESULT ReadRecord(IContentManager* manager, REFGUID typeId, UINT64 size, const void* data, ComPtr<IContent>* out);

}  // namespace Content
