/*
 * Declares the content object for a skeleton's matrices, which can be filled bone by bone, in one
 * call or from a payload.
 */
#pragma once
// A list of bone matrices.
#include <vector>
#include "ImplContent.h"

namespace CImpl {

class ContentSkeletonData final : public Content::ImplContent<Content::IContentSkeletonData> {
 public:
  ContentSkeletonData(Content::IContentManager* manager, Content::IContentFactory* factory)
      : ImplContent(manager, factory) {}

  HRESULT GetSerializedSize(UINT64* out) override;
  HRESULT Serialize(UINT64 size, void* dest) override;
  HRESULT Clear() override;
  HRESULT AppendBone(UINT64 reserved, const Content::Float4x4* bone) override;
  HRESULT SetBones(UINT32 count, UINT64 reserved, const Content::Float4x4* bones) override;
  HRESULT GetMatrixSize(UINT32* out) override;
  HRESULT GetBones(UINT32* count, const Content::Float4x4** data) override;
  HRESULT ReadPayload(UINT64 size, const void* data) override;

 private:
  // Contiguous storage lets GetBones expose the matrices directly and lets them be serialized with
  // one copy.
  std::vector<Content::Float4x4> bones_;
};

}  // namespace CImpl
