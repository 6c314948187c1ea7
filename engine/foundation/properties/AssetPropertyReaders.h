#pragma once
// Readers of the property types "ComPtr<IModel>" and "ComPtr<ITexture2D>":
// the member's text is an asset URI, loaded through the render system of
// the process's graphics system.
#include "Rendering/IModel.h"
#include "Rendering/ITexture2D.h"
#include "foundation/properties/PropertyReaders.h"
#include "win32/ComPtr.h"

// The default block holds the text of the failure message: a missing or
// non-string member throws "Expect<String>: " + that text.
QUORVEL_PROPERTY_READER(ComPtr<Rendering::IModel>);
// The default block holds the default URI text, loaded when the member is
// missing or not a string.
QUORVEL_PROPERTY_READER(ComPtr<Rendering::ITexture2D>);
