#pragma once
// Visibility of what the software device exports to other libraries.
#define D3D11_API __attribute__((visibility("default")))
