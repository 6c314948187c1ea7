#pragma once
// Per-bone tracks of frame matrices with a frame duration, and sampling.
#include <vector>
#include "ImplContent.h"

namespace CImpl {

class ContentAnimationData final : public Content::ImplContent<Content::IContentAnimationData> {
 public:
  ContentAnimationData(Content::IContentManager* manager, Content::IContentFactory* factory)
      : ImplContent(manager, factory) {}

  HRESULT GetSerializedSize(UINT64* out) override;
  HRESULT Serialize(UINT64 size, void* dest) override;
  HRESULT Clear() override;
  HRESULT SetFrameCount(UINT32 frames) override;
  HRESULT SetFrameDuration(FLOAT seconds) override;
  HRESULT SetMatrix(UINT32 track, UINT32 frame, const Content::Float4x4* matrix) override;
  HRESULT AppendTrack(const Content::Float4x4* frames) override;
  HRESULT AppendTracks(UINT32 count, const Content::Float4x4* const* tracks) override;
  HRESULT SetTracks(UINT32 count, FLOAT frameDuration, const Content::Float4x4* const* tracks) override;
  HRESULT GetMatrixSize(UINT32* out) override;
  HRESULT Sample(UINT32* trackCount, const Content::Float4x4** out, const FLOAT* time) override;
  HRESULT Sample2(UINT32* trackCount, const Content::Float4x4** out, const FLOAT* time) override;
  HRESULT GetTrackCount(UINT32* out) override;
  FLOAT GetDuration() override;
  HRESULT ReadPayload(UINT64 size, const void* data) override;

  // Tracks without frames take no bytes in a file, so a record may name only
  // this many of them.
  static constexpr UINT32 kMaxEmptyTracks = 65536;

 private:
  using Track = std::vector<Content::Float4x4>;

  bool PayloadSize(UINT64* out) const;

  UINT32 frameCount_ = 0;
  FLOAT frameDuration_ = 0.0f;
  std::vector<Track> tracks_;  // each of frameCount_ matrices
  std::vector<Content::Float4x4> sampleBuffer_;
};

}  // namespace CImpl
