// Writes the JPEG fixtures of the imaging tests. Build and run from this
// folder: g++ make_jpeg_fixtures.cpp -ljpeg -o /tmp/mk && /tmp/mk
#include <cstdio>
#include <vector>
#include <jpeglib.h>

namespace {

// colour(x, y, out) fills the samples of one pixel.
template <typename Colour>
void Write(const char* path, int width, int height, int components, J_COLOR_SPACE space, bool progressive,
           Colour colour, int dpi = 0) {
  FILE* file = std::fopen(path, "wb");
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  // Full-resolution chroma, so solid blocks come back nearly exact.
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (space == JCS_CMYK) c.write_Adobe_marker = TRUE;
  if (dpi) {
    c.density_unit = 1;
    c.X_density = c.Y_density = static_cast<UINT16>(dpi);
  }
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(width * components);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; ++x) colour(x, static_cast<int>(c.next_scanline), &row[x * components]);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(file);
}

// Four 8 x 8 quadrants: red, green / blue, white.
void Quadrants(int x, int y, JSAMPLE* out) {
  static const JSAMPLE colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const JSAMPLE* c = colours[(y / 8) * 2 + x / 8];
  out[0] = c[0], out[1] = c[1], out[2] = c[2];
}

}  // namespace

int main() {
  Write("quadrants.jpg", 16, 16, 3, JCS_RGB, false, Quadrants, 72);
  Write("quadrants_progressive.jpg", 16, 16, 3, JCS_RGB, true, Quadrants);
  Write("grey.jpg", 16, 8, 1, JCS_GRAYSCALE, false, [](int x, int, JSAMPLE* out) { out[0] = x < 8 ? 50 : 200; });
  // Adobe CMYK stores inverted ink: this is cyan 0, magenta 255, yellow 255,
  // black 0, which is red.
  Write("cmyk.jpg", 8, 8, 4, JCS_CMYK, false,
        [](int, int, JSAMPLE* out) { out[0] = 255, out[1] = 0, out[2] = 0, out[3] = 255; });
  return 0;
}
