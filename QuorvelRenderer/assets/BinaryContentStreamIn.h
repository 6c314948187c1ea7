#pragma once
// PhysX reads a cooked mesh from the bytes of a content binary record
// through this stream. The stream holds the record, so the bytes stay alive
// while it exists.
#include <memory>
#include "Content.h"
#include "physx/PxIO.h"
#include "win32/ComPtr.h"

class BinaryContentStreamIn final : public physx::PxInputData {
 public:
  // A stream over the record's bytes at position 0; 0x8007139F when they do
  // not fit the stream's 32-bit length, else the record's failure.
  static HRESULT Open(Content::IContentBinaryData* source, std::unique_ptr<BinaryContentStreamIn>* out);

  // Copies the smaller of count and the bytes left; 0 at the end.
  physx::PxU32 read(void* dest, physx::PxU32 count) override;
  ~BinaryContentStreamIn() override;
  physx::PxU32 getLength() const override { return length_; }
  // An offset past the end stops at the end: nothing is read from there.
  void seek(physx::PxU32 offset) override;
  physx::PxU32 tell() const override { return position_; }

 private:
  BinaryContentStreamIn(Content::IContentBinaryData* source, const BYTE* data, physx::PxU32 length);

  ComPtr<Content::IContentBinaryData> source_;
  const BYTE* data_;
  physx::PxU32 length_;
  physx::PxU32 position_ = 0;
};
