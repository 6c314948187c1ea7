#pragma once
// Reading one child record of a container through the factory registered
// for its type id.
#include "Content.h"
#include "win32/ComPtr.h"

namespace Content {

// The manager's factory for typeId builds the child from its payload. An
// unregistered type id gives 0x80070490; on failure *out stays empty.
HRESULT ReadRecord(IContentManager* manager, REFGUID typeId, UINT64 size, const void* data, ComPtr<IContent>* out);

}  // namespace Content
