#pragma once
// The engine's client of the compression library. The library is reached
// through the module the launcher has already loaded; it is never loaded here.
#include "IGzip.h"

// A new IGzip object from QuorvelGzip's "CreateGzip". A library that is not
// loaded gives 0x8007007E, a missing export 0x8007007F.
HRESULT CreateGzipObject(IGzip** out);
