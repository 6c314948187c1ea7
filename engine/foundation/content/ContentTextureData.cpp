/*
 * Holds a texture's header and pixels and converts the pixels to and from the compressed form used
 * in files. Saving runs Compress, which does nothing while compressed_ is filled; loading stores
 * the compressed bytes and inflates them at once. An empty compressed_ therefore means that the
 * form must be made again, and code that changes the pixels through Resize or WritePixels clears
 * it.
 */
#include "ContentTextureData.h"
#include <algorithm>
#include "ContentReport.h"
#include "GzipClient.h"

namespace CImpl {
namespace {
constexpr UINT64 kHeader = 20;  // the 16-byte block and u32 compressed size
// GetPixels and the compression library count bytes in 32 bits.
constexpr UINT64 kPixelLimit = 0xFFFFFFFFu;
constexpr const char* kSource = "ContentTextureData";

// Runs one compression object over input into output; a non-zero limit
// bounds the output.
HRESULT RunGzip(BYTE compress, const std::vector<unsigned char>& input, std::vector<unsigned char>* output, bool report,
                UINT64 limit = 0) {
  // Compress asks for reports and Decompress does not, so a payload that fails to inflate only
  // returns its code. The number passed along identifies the failed step in the report.
  const auto fail = [report](int line, HRESULT hr) { return report ? Content::ReportFailure(kSource, line, hr) : hr; };
  ComPtr<IGzip> gzip;
  HRESULT hr = CreateGzipObject(gzip.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return fail(156, hr);
  // The bound is set before any input is processed, so it already applies when output is produced.
  // A library object that cannot take a limit makes the call fail instead of running unbounded.
  if (limit != 0) {
    ComPtr<IGzipBound> bound;
    hr = gzip->QueryInterface(uuid_of<IGzipBound>(), reinterpret_cast<void**>(bound.GetAddressOf()));
    if (SUCCEEDED(hr)) hr = bound->SetOutputLimit(limit);
    if (FAILED(hr)) return fail(156, hr);
  }
  hr = gzip->Init(compress);
  if (FAILED(hr)) return fail(157, hr);
  // The cast loses nothing: Compress checks its input against kPixelLimit, and the input of
  // Decompress had its length read from a 32-bit field.
  hr = gzip->Process(static_cast<UINT32>(input.size()), input.data());
  if (FAILED(hr)) return fail(158, hr);
  INT32 size = 0;
  hr = gzip->GetSize(&size);
  // A negative size cast to size_t would ask for an enormous buffer.
  if (SUCCEEDED(hr) && size < 0) hr = E_UNEXPECTED;
  if (FAILED(hr)) return fail(159, hr);
  output->resize(static_cast<std::size_t>(size));
  hr = gzip->GetData(static_cast<UINT32>(size), output->data());
  if (FAILED(hr)) {
    // Without this the caller would keep a buffer of the right length that holds no valid data.
    // Failures before the resize leave the output as it was.
    output->clear();
    return fail(161, hr);
  }
  return S_OK;
}
}  // namespace

HRESULT ContentTextureData::Compress() {
  if (!compressed_.empty()) return S_OK;
  // Process takes a 32-bit byte count, so more pixels than that cannot be passed on.
  if (pixels_.size() > kPixelLimit) return E_OUTOFMEMORY;
  std::vector<unsigned char> compressed;
  const HRESULT hr = RunGzip(1, pixels_, &compressed, true);
  if (FAILED(hr)) return hr;
  // An empty result cannot be stored, because an empty compressed_ means that there is no
  // compressed form.
  if (compressed.empty() || compressed.size() > kPixelLimit) return E_UNEXPECTED;
  compressed_ = std::move(compressed);
  // Kept equal to the length of compressed_, since GetSerializedSize and the written record use
  // this field.
  compressedSize_ = static_cast<UINT32>(compressed_.size());
  return S_OK;
}

HRESULT ContentTextureData::Decompress() {
  // A record without compressed bytes has nothing to decompress.
  if (compressed_.empty()) return E_NOT_VALID_STATE;
  // The pixels may inflate to no more than the header declares (at least
  // 32 bytes: the library widens shorter blocks before compressing them).
  UINT64 declared = 0;
  // Only the second multiplication can overflow: 8 bits times 32 bits stays below 2^40. A 256 by
  // 256 texture with 4 bytes per pixel declares 262144 bytes.
  if (!Content::CheckedMul(UINT64{header_.bytesPerPixel} * header_.width, header_.height, &declared) ||
      declared > kPixelLimit) {
    return E_NOT_VALID_STATE;
  }
  // A 2 by 2 texture with 4 bytes per pixel declares 16 bytes but gets a limit of 32. pixels_
  // takes the length the stream yields, so it can be longer or shorter than declared.
  const HRESULT hr = RunGzip(0, compressed_, &pixels_, false, std::max<UINT64>(declared, 32));
  // Output beyond the declared size marks the payload as malformed rather than as a library
  // failure.
  return hr == GZIP_E_OUTPUT_LIMIT ? E_NOT_VALID_STATE : hr;
}

HRESULT ContentTextureData::GetSerializedSize(UINT64* out) {
  if (!out) return E_POINTER;
  return Content::Guarded([&] {
    // The size is known only after compressing, so the first call bears the cost and a following
    // Serialize reuses the bytes. With 100 compressed bytes the record takes 120.
    const HRESULT hr = Compress();
    if (FAILED(hr)) return hr;
    *out = kHeader + compressedSize_;
    return S_OK;
  });
}

HRESULT ContentTextureData::Serialize(UINT64 size, void* dest) {
  if (!dest) return E_INVALIDARG;
  return Content::Guarded([&] {
    const HRESULT hr = Compress();
    if (FAILED(hr)) return hr;
    // The destination may be larger than needed; the rest of it is left untouched.
    if (size < kHeader + compressed_.size()) return E_NOT_VALID_STATE;
    auto* out = static_cast<unsigned char*>(dest);
    Content::StoreLE(out, header_);
    Content::StoreLE(out + 16, compressedSize_);
    std::memcpy(out + kHeader, compressed_.data(), compressed_.size());
    return S_OK;
  });
}

HRESULT ContentTextureData::GetFormat(UINT32* out) {
  if (!out) return E_POINTER;
  *out = header_.format;
  return S_OK;
}

HRESULT ContentTextureData::SetFormat(UINT32 format) {
  // The format lies outside the compressed bytes, which stay valid.
  header_.format = format;
  return S_OK;
}

HRESULT ContentTextureData::GetBytesPerPixel(UINT8* out) {
  if (!out) return E_POINTER;
  *out = header_.bytesPerPixel;
  return S_OK;
}

HRESULT ContentTextureData::SetBytesPerPixel(UINT8 bytesPerPixel) {
  return Resize(bytesPerPixel, header_.width, header_.height);
}

// Width goes into the low 32 bits and height into the high 32: 256 by 128 gives
// 0x0000008000000100. SetSize unpacks the same layout.
HRESULT ContentTextureData::GetSize(UINT64* out) {
  if (!out) return E_POINTER;
  *out = UINT64{header_.width} | UINT64{header_.height} << 32;
  return S_OK;
}

HRESULT ContentTextureData::SetSize(UINT64 size) {
  return Resize(header_.bytesPerPixel, static_cast<UINT32>(size), static_cast<UINT32>(size >> 32));
}

HRESULT ContentTextureData::Resize(UINT8 bytesPerPixel, UINT32 width, UINT32 height) {
  UINT64 bytes = 0;
  if (!Content::CheckedMul(UINT64{bytesPerPixel} * width, height, &bytes) || bytes > kPixelLimit) return E_OUTOFMEMORY;
  return Content::Guarded([&] {
    // This step can throw, so it comes before the header changes. Bytes keep their linear position
    // and added ones are zero: going from 2 by 2 to 4 by 2 at one byte per pixel moves the old
    // second row into the end of the first.
    pixels_.resize(static_cast<std::size_t>(bytes));
    compressed_.clear();
    header_.bytesPerPixel = bytesPerPixel;
    header_.width = width;
    header_.height = height;
    return S_OK;
  });
}

bool ContentTextureData::InPixels(UINT64 firstByte, UINT64 byteCount) const {
  // Subtracting after the first test avoids an overflowing sum. With 16 bytes held, a start of 12
  // allows at most 4 more, and a start of 16 allows only an empty range.
  return firstByte <= pixels_.size() && byteCount <= pixels_.size() - firstByte;
}

HRESULT ContentTextureData::WritePixels(UINT32 byteCount, const void* src, UINT32 firstPixel) {
  compressed_.clear();
  // The start counts pixels while the length counts bytes: pixel 10 at 4 bytes per pixel starts at
  // byte 40.
  const UINT64 firstByte = UINT64{header_.bytesPerPixel} * firstPixel;
  if (!src || !InPixels(firstByte, byteCount)) return E_INVALIDARG;
  if (byteCount) std::memcpy(pixels_.data() + firstByte, src, byteCount);
  return S_OK;
}

HRESULT ContentTextureData::ReadPixels(UINT32 byteCount, void* dst, UINT32 firstPixel) {
  const UINT64 firstByte = UINT64{header_.bytesPerPixel} * firstPixel;
  if (!dst || !InPixels(firstByte, byteCount)) return E_INVALIDARG;
  if (byteCount) std::memcpy(dst, pixels_.data() + firstByte, byteCount);
  return S_OK;
}

HRESULT ContentTextureData::GetPixels(UINT32 expectedBytes, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const UINT64 bytes = UINT64{header_.bytesPerPixel} * header_.width * header_.height;
  // The buffer a record decompressed to may be shorter than its header says.
  if (expectedBytes != bytes || pixels_.size() < bytes) return E_NOT_VALID_STATE;
  *out = pixels_.data();
  return S_OK;
}

HRESULT ContentTextureData::ReadPayload(UINT64 size, const void* data) {
  if (!data || size < kHeader) return E_NOT_VALID_STATE;
  const auto* in = static_cast<const unsigned char*>(data);
  header_ = Content::LoadLE<Header>(in);
  compressedSize_ = Content::LoadLE<UINT32>(in + 16);
  // The header has already been overwritten, so the object is reset to an empty texture instead of
  // describing pixels it does not have.
  if (size - kHeader < compressedSize_) {
    pixels_.clear();
    compressed_.clear();
    header_.format = 0;
    header_.bytesPerPixel = 0;
    header_.width = 0;
    header_.height = 0;
    compressedSize_ = 0;
    return E_NOT_VALID_STATE;
  }
  // Decompress works from header_ and compressed_, so both must be set first. A compressed size of
  // 0 passes the check above but is refused there.
  compressed_.assign(in + kHeader, in + kHeader + compressedSize_);
  return Decompress();
}

}  // namespace CImpl
