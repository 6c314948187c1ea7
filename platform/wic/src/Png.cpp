// PNG through libpng. libpng reports errors by longjmp, so every call into
// it happens inside RunPng, whose frames (and those of the callbacks) hold
// only plain data: the jump never skips a destructor. The job record lives
// with the caller, so nothing the jump lands on sits in a register.
#include <png.h>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include "WicInternal.h"

namespace wic {
namespace {

enum class Stage { Header, Pixels };

struct PngJob {
  // In.
  const std::uint8_t* data;
  std::size_t size;
  bool headerOnly;
  // Progress.
  std::size_t position;
  Stage stage;
  png_structp png;
  png_infop info;
  // Out.
  ImageInfo image;
  BYTE* pixels;  // malloc'ed, the caller's to free
  png_bytep* rows;
  std::size_t stride;
  HRESULT failure;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (count > job->size - job->position) png_error(png, "unexpected end of data");
  std::memcpy(out, job->data + job->position, count);
  job->position += count;
}

void Fail(png_structp png, png_const_charp) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  job->failure = job->stage == Stage::Header ? WINCODEC_ERR_BADHEADER : WINCODEC_ERR_BADIMAGE;
  png_longjmp(png, 1);
}

// Ancillary trouble (a bad text chunk, a wrong colour profile) does not stop
// the picture.
void Warn(png_structp, png_const_charp) {}

// Chooses the transformations that give the frame's layout.
Layout SetTransforms(png_structp png, png_infop info) {
  const int depth = png_get_bit_depth(png, info);
  const int colour = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (depth == 16) png_set_scale_16(png);
  if (depth < 8) png_set_packing(png);
  Layout layout = Layout::Bgr24;
  switch (colour) {
    case PNG_COLOR_TYPE_PALETTE:
      png_set_palette_to_rgb(png);
      if (transparency) png_set_tRNS_to_alpha(png);
      layout = transparency ? Layout::Bgra32 : Layout::Bgr24;
      break;
    case PNG_COLOR_TYPE_GRAY:
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      if (transparency) {
        png_set_tRNS_to_alpha(png);
        png_set_gray_to_rgb(png);
      }
      layout = transparency ? Layout::Bgra32 : Layout::Gray8;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      layout = Layout::Bgra32;
      break;
    case PNG_COLOR_TYPE_RGB:
      if (transparency) png_set_tRNS_to_alpha(png);
      layout = transparency ? Layout::Bgra32 : Layout::Bgr24;
      break;
    default:  // RGB with alpha
      layout = Layout::Bgra32;
      break;
  }
  if (layout != Layout::Gray8) png_set_bgr(png);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  return layout;
}

void ReadResolution(png_structp png, png_infop info, ImageInfo* image) {
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0 && y > 0) {
    image->dpiX = x * 0.0254;
    image->dpiY = y * 0.0254;
  }
}

// True when it ran to the end; otherwise job->failure says why.
bool RunPng(PngJob* job) {
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, Fail, Warn);
  if (!job->png) {
    job->failure = E_OUTOFMEMORY;
    return false;
  }
  job->info = png_create_info_struct(job->png);
  if (!job->info) {
    png_destroy_read_struct(&job->png, nullptr, nullptr);
    job->failure = E_OUTOFMEMORY;
    return false;
  }
  if (setjmp(png_jmpbuf(job->png))) {
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return false;
  }
  png_set_user_limits(job->png, kWicMaxImageSide, kWicMaxImageSide);
  png_set_read_fn(job->png, job, ReadBytes);
  png_read_info(job->png, job->info);
  job->image.width = png_get_image_width(job->png, job->info);
  job->image.height = png_get_image_height(job->png, job->info);
  job->image.layout = SetTransforms(job->png, job->info);
  ReadResolution(job->png, job->info, &job->image);
  png_read_update_info(job->png, job->info);
  job->stride = png_get_rowbytes(job->png, job->info);
  if (job->stride != static_cast<std::size_t>(job->image.width) * BytesPerPixel(job->image.layout)) {
    png_error(job->png, "unexpected row size");
  }
  if (job->headerOnly) {
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return true;
  }
  job->stage = Stage::Pixels;
  // Both sides are at most 16384, so these products fit easily.
  const std::size_t height = job->image.height;
  job->pixels = static_cast<BYTE*>(std::malloc(job->stride * height));
  job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!job->pixels || !job->rows) {
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    job->failure = E_OUTOFMEMORY;
    return false;
  }
  for (std::size_t y = 0; y < height; ++y) job->rows[y] = job->pixels + y * job->stride;
  png_read_image(job->png, job->rows);
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  return true;
}

// Sides are checked from IHDR before libpng allocates anything for them.
HRESULT CheckSides(const std::uint8_t* data, std::size_t size) {
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return WINCODEC_ERR_BADHEADER;
  auto read = [&](std::size_t at) {
    return (static_cast<std::uint32_t>(data[at]) << 24) | (static_cast<std::uint32_t>(data[at + 1]) << 16) |
           (static_cast<std::uint32_t>(data[at + 2]) << 8) | data[at + 3];
  };
  const std::uint32_t width = read(16), height = read(20);
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return WINCODEC_ERR_BADHEADER;
  if (width > kWicMaxImageSide || height > kWicMaxImageSide) return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
  return S_OK;
}

HRESULT Run(const std::uint8_t* data, std::size_t size, bool headerOnly, ImageInfo* image, Pixels* pixels) {
  const HRESULT sides = CheckSides(data, size);
  if (FAILED(sides)) return sides;
  std::unique_ptr<PngJob> job(new (std::nothrow) PngJob{});
  if (!job) return E_OUTOFMEMORY;
  job->data = data;
  job->size = size;
  job->headerOnly = headerOnly;
  job->stage = Stage::Header;
  job->image.container = Container::Png;
  job->failure = E_FAIL;
  const bool done = RunPng(job.get());
  std::free(job->rows);
  std::unique_ptr<BYTE, FreeDeleter> owned(job->pixels);
  if (!done) return job->failure;
  *image = job->image;
  if (pixels) {
    pixels->data = std::move(owned);
    pixels->stride = job->stride;
  }
  return S_OK;
}

}  // namespace

HRESULT ReadPngInfo(const std::uint8_t* data, std::size_t size, ImageInfo* info) {
  return Run(data, size, true, info, nullptr);
}

HRESULT DecodePng(const std::uint8_t* data, std::size_t size, const ImageInfo& info, Pixels* pixels) {
  ImageInfo again;
  const HRESULT hr = Run(data, size, false, &again, pixels);
  if (FAILED(hr)) return hr;
  // The same bytes give the same header; anything else is a fault here.
  if (again.width != info.width || again.height != info.height || again.layout != info.layout) return E_UNEXPECTED;
  return S_OK;
}

}  // namespace wic
