#pragma once
// Visibility of what the Direct2D and DirectWrite layer exports.
#define D2D1_API __attribute__((visibility("default")))
