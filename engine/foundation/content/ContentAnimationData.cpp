/*
 * Stores an animation clip as one matrix array per track and converts it to and from a flat
 * payload. Each track holds exactly frameCount_ matrices, and the append and replace calls read
 * that many from each caller pointer, so the frame count must be set before tracks are added.
 * ReadPayload and SetTracks build new tracks aside and then install them, so a failed allocation
 * leaves the old clip. Sample returns one transposed matrix per track in a buffer that the next
 * sample overwrites.
 */
#include "ContentAnimationData.h"
#include <cmath>

namespace CImpl {
namespace {
constexpr UINT64 kHeader = 12;  // u32 track count, u32 frame count, f32 frame duration
constexpr UINT64 kMatrix = sizeof(Content::Float4x4);

Content::Float4x4 Transposed(const Content::Float4x4& m) {
  Content::Float4x4 t;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) t.m[r][c] = m.m[c][r];
  }
  return t;
}
}  // namespace

// 2 tracks of 3 frames need 12 + 6 * kMatrix bytes. The result is false when a product or the sum
// overflows 64 bits.
bool ContentAnimationData::PayloadSize(UINT64* out) const {
  UINT64 matrices = 0;
  return Content::CheckedMul(UINT64{frameCount_}, tracks_.size(), &matrices) &&
         Content::CheckedMul(matrices, kMatrix, &matrices) && Content::CheckedAdd(kHeader, matrices, out);
}

HRESULT ContentAnimationData::GetSerializedSize(UINT64* out) {
  if (!out) return E_POINTER;
  return PayloadSize(out) ? S_OK : Content::E_ARITHMETIC_OVERFLOW;
}

// Writes the tracks one after another, each with its frames in order. The track count must fit the
// header's 32-bit field.
HRESULT ContentAnimationData::Serialize(UINT64 size, void* dest) {
  UINT64 needed = 0;
  if (!dest || !PayloadSize(&needed) || size < needed || tracks_.size() > UINT32_MAX) return E_NOT_VALID_STATE;
  auto* out = static_cast<unsigned char*>(dest);
  Content::StoreLE(out, static_cast<UINT32>(tracks_.size()));
  Content::StoreLE(out + 4, frameCount_);
  Content::StoreLE(out + 8, frameDuration_);
  out += kHeader;
  for (const Track& track : tracks_) {
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
    if (frameCount_) std::memcpy(out, track.data(), frameCount_ * kMatrix);
    out += frameCount_ * kMatrix;
  }
  return S_OK;
}

// Keeps the frame count and duration, so tracks added later still need frameCount_ matrices each.
HRESULT ContentAnimationData::Clear() {
  tracks_.clear();
  return S_OK;
}

HRESULT ContentAnimationData::SetFrameCount(UINT32 frames) {
  const UINT32 previous = frameCount_;
  try {
    // Only growing can throw; the handler then shrinks the tracks already grown, which needs no
    // allocation.
    for (Track& track : tracks_) track.resize(frames, Content::Float4x4{});
  } catch (...) {
    // Every track keeps the same frame count, whatever happens.
    for (Track& track : tracks_) track.resize(previous);
    return E_OUTOFMEMORY;
  }
  frameCount_ = frames;
  return S_OK;
}

HRESULT ContentAnimationData::SetFrameDuration(FLOAT seconds) {
  frameDuration_ = seconds;
  return S_OK;
}

HRESULT ContentAnimationData::SetMatrix(UINT32 track, UINT32 frame, const Content::Float4x4* matrix) {
  if (frame >= frameCount_ || track >= tracks_.size()) return E_BOUNDS;
  if (!matrix) return E_INVALIDARG;
  tracks_[track][frame] = *matrix;
  return S_OK;
}

HRESULT ContentAnimationData::AppendTrack(const Content::Float4x4* frames) { return AppendTracks(1, &frames); }

HRESULT ContentAnimationData::AppendTracks(UINT32 count, const Content::Float4x4* const* tracks) {
  if (count && !tracks) return E_INVALIDARG;
  // Null is allowed only with no frames, when the range copied below is empty. The pointers are
  // all checked before a track is added.
  for (UINT32 i = 0; i < count; ++i) {
    if (!tracks[i] && frameCount_) return E_INVALIDARG;
  }
  return Content::Guarded([&] {
    tracks_.reserve(tracks_.size() + count);
    for (UINT32 i = 0; i < count; ++i) tracks_.emplace_back(tracks[i], tracks[i] + frameCount_);
    return S_OK;
  });
}

HRESULT ContentAnimationData::SetTracks(UINT32 count, FLOAT frameDuration, const Content::Float4x4* const* tracks) {
  if (count && !tracks) return E_INVALIDARG;
  for (UINT32 i = 0; i < count; ++i) {
    if (!tracks[i] && frameCount_) return E_INVALIDARG;
  }
  return Content::Guarded([&] {
    std::vector<Track> replaced;
    replaced.reserve(count);
    for (UINT32 i = 0; i < count; ++i) replaced.emplace_back(tracks[i], tracks[i] + frameCount_);
    tracks_ = std::move(replaced);
    frameDuration_ = frameDuration;
    return S_OK;
  });
}

HRESULT ContentAnimationData::GetMatrixSize(UINT32* out) {
  if (!out) return E_POINTER;
  *out = kMatrix;
  return S_OK;
}

HRESULT ContentAnimationData::Sample(UINT32* trackCount, const Content::Float4x4** out, const FLOAT* time) {
  if (!trackCount || !out || !time) return E_POINTER;
  *out = nullptr;
  *trackCount = static_cast<UINT32>(tracks_.size());
  const FLOAT duration = GetDuration();
  // Time loops over the duration and is then scaled to a frame number. With 4 frames of 0.5 s the
  // duration is 2.5 s, so time 4 wraps to 1.5, and 1.5 / 2.5 * 4 = 2.4 gives frame 2.
  const FLOAT t = std::fmod(*time, duration);
  const FLOAT whole = std::trunc(t / duration * static_cast<FLOAT>(frameCount_));
  UINT32 frame = 0;
  if (!tracks_.empty()) {
    // A negative time, a clip without frames or a zero duration (NaN here)
    // leaves no frame to take.
    if (!(whole >= 0.0f && whole < static_cast<FLOAT>(frameCount_))) return E_BOUNDS;
    frame = static_cast<UINT32>(whole);
    if (frame >= frameCount_) return E_BOUNDS;
  }
  return Content::Guarded([&] {
    sampleBuffer_.resize(tracks_.size());
    for (std::size_t i = 0; i < tracks_.size(); ++i) sampleBuffer_[i] = Transposed(tracks_[i][frame]);
    *out = sampleBuffer_.data();
    return S_OK;
  });
}

HRESULT ContentAnimationData::Sample2(UINT32* trackCount, const Content::Float4x4** out, const FLOAT* time) {
  return Sample(trackCount, out, time);
}

HRESULT ContentAnimationData::GetTrackCount(UINT32* out) {
  if (!out) return E_POINTER;
  *out = static_cast<UINT32>(tracks_.size());
  return S_OK;
}

// The sum is made in 64 bits, so a count of 4294967295 does not wrap to 0.
FLOAT ContentAnimationData::GetDuration() {
  // One frame more than the count: the clip holds on its last frame.
  return static_cast<FLOAT>(UINT64{frameCount_} + 1) * frameDuration_;
}

HRESULT ContentAnimationData::ReadPayload(UINT64 size, const void* data) {
  if (!data || size < kHeader) return E_NOT_VALID_STATE;
  const auto* in = static_cast<const unsigned char*>(data);
  const UINT32 trackCount = Content::LoadLE<UINT32>(in);
  const UINT32 frameCount = Content::LoadLE<UINT32>(in + 4);
  const FLOAT frameDuration = Content::LoadLE<FLOAT>(in + 8);
  UINT64 matrixBytes = 0;
  // The product of two 32-bit counts fits 64 bits, so only the multiplication by the matrix size
  // is checked. The test against the bytes present comes before any allocation; extra bytes at the
  // end are accepted.
  if (!Content::CheckedMul(UINT64{trackCount} * frameCount, kMatrix, &matrixBytes) || size - kHeader < matrixBytes)
    return E_NOT_VALID_STATE;
  // Without frames the size test passes for any track count, so the count has its own limit before
  // the vector is made.
  if (frameCount == 0 && trackCount > kMaxEmptyTracks) return E_NOT_VALID_STATE;
  std::vector<Track> tracks(trackCount);
  const unsigned char* matrices = in + kHeader;
  for (Track& track : tracks) {
    track.resize(frameCount);
    if (frameCount) std::memcpy(track.data(), matrices, frameCount * kMatrix);
    matrices += frameCount * kMatrix;
  }
  tracks_ = std::move(tracks);
  frameCount_ = frameCount;
  frameDuration_ = frameDuration;
  return S_OK;
}

}  // namespace CImpl
