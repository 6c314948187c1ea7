#pragma once
// The largest single allocation of the test program, for tests that bound
// memory on bad input (nothing is tracked where the runtime's operator new
// cannot be replaced).
#include "AllocationTracking.h"
