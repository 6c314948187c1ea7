#pragma once
// The vector library: DirectXMath's types and functions, in namespace
// DirectX, written on SSE2.
#include "xmath/XMathTypes.h"
#include "xmath/XMathVector.h"
#include "xmath/XMathQuaternion.h"
#include "xmath/XMathMatrix.h"
#include "xmath/XMathPlane.h"
