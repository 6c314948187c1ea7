// JPEG, baseline and progressive, through libjpeg-turbo. Its errors leave
// by longjmp, so every call into it happens inside RunJpeg, whose frames
// (and the callbacks') hold only plain data; the library's state lives in
// the caller's job record.
#include <cstdio>  // jpeglib.h wants FILE declared
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
// INT32 is ours (Types.h); this keeps jmorecfg.h from declaring its own.
#define XMD_H
#include <jpeglib.h>
#include <jerror.h>
#include "WicInternal.h"

namespace wic {
namespace {

// More scans than any encoder writes; a file with more is a trap that
// would take minutes to refine.
constexpr int kMaxScans = 500;
// Bound on the library's own working memory (a progressive image keeps its
// coefficients: 6 bytes a pixel for full-resolution colour).
constexpr long kMaxWorkingMemory = 1700L * 1024 * 1024;

struct JpegJob;

struct ErrorManager {
  jpeg_error_mgr base;
  JpegJob* job;
};

struct JpegJob {
  // In.
  const std::uint8_t* data;
  std::size_t size;
  bool headerOnly;
  // Library state.
  jpeg_decompress_struct decoder;
  ErrorManager errors;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  bool stagePixels;
  // Out.
  ImageInfo image;
  BYTE* pixels;  // malloc'ed, the caller's to free
  std::size_t stride;
  HRESULT failure;
};

[[noreturn]] void Leave(j_common_ptr common) {
  JpegJob* job = reinterpret_cast<ErrorManager*>(common->err)->job;
  if (job->failure == S_OK) job->failure = job->stagePixels ? WINCODEC_ERR_BADIMAGE : WINCODEC_ERR_BADHEADER;
  std::longjmp(job->jump, 1);
}

void Exit(j_common_ptr common) {
  JpegJob* job = reinterpret_cast<ErrorManager*>(common->err)->job;
  const int code = common->err->msg_code;
  if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) job->failure = E_OUTOFMEMORY;
  Leave(common);
}

// Warnings of damaged data (a truncated file, a bad Huffman code) fail the
// image, where the library would paint grey and go on; only the harmless
// ones pass.
void Message(j_common_ptr common, int level) {
  if (level != -1) return;
  switch (common->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
      return;
    default:
      Leave(common);
  }
}

void Progress(j_common_ptr common) {
  auto* decoder = reinterpret_cast<j_decompress_ptr>(common);
  if (decoder->input_scan_number > kMaxScans) Leave(common);
}

// Inverted (Adobe) or plain CMYK to blue, green, red.
void CmykRow(const JSAMPLE* in, BYTE* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    const unsigned c = inverted ? in[0] : 255u - in[0];
    const unsigned m = inverted ? in[1] : 255u - in[1];
    const unsigned y = inverted ? in[2] : 255u - in[2];
    const unsigned k = inverted ? in[3] : 255u - in[3];
    out[0] = static_cast<BYTE>((y * k + 127) / 255);
    out[1] = static_cast<BYTE>((m * k + 127) / 255);
    out[2] = static_cast<BYTE>((c * k + 127) / 255);
  }
}

void ReadResolution(const jpeg_decompress_struct& d, ImageInfo* image) {
  if (d.X_density == 0 || d.Y_density == 0) return;
  if (d.density_unit == 1) {
    image->dpiX = d.X_density;
    image->dpiY = d.Y_density;
  } else if (d.density_unit == 2) {
    image->dpiX = d.X_density * 2.54;
    image->dpiY = d.Y_density * 2.54;
  }
}

// True when it ran to the end; otherwise job->failure says why.
bool RunJpeg(JpegJob* job) {
  jpeg_decompress_struct* d = &job->decoder;
  d->err = jpeg_std_error(&job->errors.base);
  job->errors.base.error_exit = Exit;
  job->errors.base.emit_message = Message;
  job->errors.job = job;
  if (setjmp(job->jump)) {
    jpeg_destroy_decompress(d);
    return false;
  }
  jpeg_create_decompress(d);
  d->mem->max_memory_to_use = kMaxWorkingMemory;
  job->progress.progress_monitor = Progress;
  d->progress = &job->progress;
  jpeg_mem_src(d, job->data, static_cast<unsigned long>(job->size));
  jpeg_read_header(d, TRUE);
  if (d->image_width > kWicMaxImageSide || d->image_height > kWicMaxImageSide) {
    job->failure = WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    jpeg_destroy_decompress(d);
    return false;
  }
  job->image.width = d->image_width;
  job->image.height = d->image_height;
  const bool cmyk = d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK;
  const bool grey = d->jpeg_color_space == JCS_GRAYSCALE;
  d->out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  job->image.layout = grey ? Layout::Gray8 : Layout::Bgr24;
  ReadResolution(*d, &job->image);
  job->stride = static_cast<std::size_t>(job->image.width) * BytesPerPixel(job->image.layout);
  if (job->headerOnly) {
    jpeg_destroy_decompress(d);
    return true;
  }
  job->stagePixels = true;
  jpeg_start_decompress(d);
  if (d->output_width != job->image.width || d->output_height != job->image.height) ERREXIT(d, JERR_IMAGE_TOO_BIG);
  JSAMPARRAY scratch = nullptr;
  if (cmyk) {
    scratch = (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE, d->output_width * 4, 1);
  }
  job->pixels = static_cast<BYTE*>(std::malloc(job->stride * job->image.height));
  if (!job->pixels) {
    job->failure = E_OUTOFMEMORY;
    jpeg_destroy_decompress(d);
    return false;
  }
  while (d->output_scanline < d->output_height) {
    BYTE* row = job->pixels + static_cast<std::size_t>(d->output_scanline) * job->stride;
    JSAMPROW target = cmyk ? scratch[0] : row;
    if (jpeg_read_scanlines(d, &target, 1) != 1) ERREXIT(d, JERR_INPUT_EOF);
    if (cmyk) CmykRow(scratch[0], row, d->output_width, d->saw_Adobe_marker);
  }
  jpeg_destroy_decompress(d);
  return true;
}

HRESULT Run(const std::uint8_t* data, std::size_t size, bool headerOnly, ImageInfo* image, Pixels* pixels) {
  std::unique_ptr<JpegJob> job(new (std::nothrow) JpegJob{});
  if (!job) return E_OUTOFMEMORY;
  job->data = data;
  job->size = size;
  job->headerOnly = headerOnly;
  job->image.container = Container::Jpeg;
  job->failure = S_OK;
  const bool done = RunJpeg(job.get());
  std::unique_ptr<BYTE, FreeDeleter> owned(job->pixels);
  if (!done) return FAILED(job->failure) ? job->failure : E_FAIL;
  *image = job->image;
  if (pixels) {
    pixels->data = std::move(owned);
    pixels->stride = job->stride;
  }
  return S_OK;
}

}  // namespace

HRESULT ReadJpegInfo(const std::uint8_t* data, std::size_t size, ImageInfo* info) {
  return Run(data, size, true, info, nullptr);
}

HRESULT DecodeJpeg(const std::uint8_t* data, std::size_t size, const ImageInfo& info, Pixels* pixels) {
  ImageInfo again;
  const HRESULT hr = Run(data, size, false, &again, pixels);
  if (FAILED(hr)) return hr;
  if (again.width != info.width || again.height != info.height || again.layout != info.layout) return E_UNEXPECTED;
  return S_OK;
}

}  // namespace wic
