#pragma once
// PhysX cooking writes a mesh into this stream, which collects the bytes in
// memory; once cooking has succeeded they go into the target binary record
// in one piece.
#include <vector>
#include "Content.h"
#include "physx/PxIO.h"
#include "win32/ComPtr.h"

class BinaryContentStreamOut final : public physx::PxOutputStream {
 public:
  explicit BinaryContentStreamOut(Content::IContentBinaryData* target);

  // Appends the bytes and returns count; 0 when they cannot be kept.
  physx::PxU32 write(const void* src, physx::PxU32 count) override;
  ~BinaryContentStreamOut() override;

  // Writes the collected bytes into the target and marks the stream
  // cooked; the target's failure otherwise, and the stream stays uncooked.
  HRESULT Commit();
  bool Cooked() const { return cooked_; }
  const std::vector<BYTE>& Bytes() const { return bytes_; }

 private:
  bool cooked_ = false;
  std::vector<BYTE> bytes_;
  ComPtr<Content::IContentBinaryData> target_;
};
