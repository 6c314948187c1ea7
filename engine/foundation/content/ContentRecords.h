#pragma once
// One child record of a container: a u64 record size, the child's type id,
// header bytes of the container's own (an array has none, a named set the
// name), then the child's payload.
#include "Content.h"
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

// The manager's factory for typeId builds the child from its payload. An
// unregistered type id gives 0x80070490; on failure *out stays empty.
HRESULT ReadRecord(IContentManager* manager, REFGUID typeId, UINT64 size, const void* data, ComPtr<IContent>* out);

}  // namespace Content
