#pragma once
// The engine's vector as the foundation sees it: 16 bytes, four floats.
class alignas(16) Vector {
 public:
  float x, y, z, w;
};
