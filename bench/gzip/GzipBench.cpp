// IGzip against raw zlib at the same settings: level 9, window bits 15 and
// memory level 9 to compress; automatic header detection to decompress.
// The project side is the object's work (Init, Process, GetSize) on one
// object kept for the whole run, as the launcher keeps it; the limit is one
// zlib pass into a buffer it keeps, large enough from the start. Copying
// the result out (GetData) is left out of both.
#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include "BenchSupport.h"
#include "IGzip.h"
#include "win32/ComPtr.h"
#include "win32/Loader.h"

namespace {

using Bytes = std::vector<unsigned char>;

ComPtr<IGzip> NewGzip() {
  // Looked up once, on the first call. The module is never freed, so the function pointer stays
  // valid for later objects.
  static CreateGzipFn create = [] {
    HMODULE module = LoadLibraryW(u"QuorvelGzip.dll");
    return module ? GetProcAddressAs<CreateGzipFn>(module, "CreateGzip") : nullptr;
  }();
  ComPtr<IGzip> gzip;
  // A null create covers both a module that did not load and an export that was not found.
  if (!create || FAILED(create(uuid_of<IGzip>(), reinterpret_cast<void**>(gzip.ReleaseAndGetAddressOf())))) {
    std::fprintf(stderr, "QuorvelGzip.dll could not be loaded\n");
    std::exit(1);
  }
  return gzip;
}

// Words, numbers and punctuation in lines: compresses about as well as
// level and configuration text.
Bytes TextLike(std::size_t n, unsigned seed) {
  static const char* const words[] = {"entity",  "space",  "transform", "component", "translation", "rotation", "scale",
                                      "name",    "the",    "of",        "and",       "level",       "arena",    "light",
                                      "model",   "sprite", "camera",    "physics",   "collider",    "mass",     "speed",
                                      "enabled", "true",   "false",     "player",    "enemy",       "door",     "key",
                                      "health",  "update", "frame",     "draw"};
  std::mt19937 rng(seed);
  Bytes text;
  // A round adds at most 17 bytes, "translation" with a number such as " 9999.", and starts below
  // n, so the text never outgrows this reserve.
  text.reserve(n + 32);
  while (text.size() < n) {
    // One draw makes three choices from separate bits: the low 5 pick one of 32 words, bits 8 to
    // 10 the separator, and bits 12 up the number. For example 0x5000 gives word 0, case 0 and
    // number 5: "entity 5."
    const unsigned r = rng();
    const char* word = words[r % (sizeof words / sizeof *words)];
    text.insert(text.end(), word, word + std::char_traits<char>::length(word));
    switch ((r >> 8) % 8) {
      case 0: {
        const std::string number = " " + std::to_string((r >> 12) % 10000) + ".";
        text.insert(text.end(), number.begin(), number.end());
        break;
      }
      case 1:
        text.push_back('\n');
        break;
      case 2:
        text.push_back(',');
        text.push_back(' ');
        break;
      // Five of the eight values land here, so a plain space is the usual separator.
      default:
        text.push_back(' ');
        break;
    }
  }
  // Cuts the overshoot of the last round, perhaps in the middle of a word, so the size is exactly
  // n.
  text.resize(n);
  return text;
}

Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  // The low byte of each draw: data with no pattern for deflate to find, the opposite case to the
  // text.
  for (auto& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

// Packs with the project's own object, so both decompression sides later read the same stream.
Bytes Compressed(const Bytes& input) {
  auto gzip = NewGzip();
  INT32 size = 0;
  // Mode 1 compresses; the decompression pairs pass 0. The chain stops at the first call that
  // fails, so size is used only after all three succeed.
  if (gzip->Init(1) != S_OK || gzip->Process(static_cast<UINT32>(input.size()), input.data()) != S_OK ||
      gzip->GetSize(&size) != S_OK) {
    std::fprintf(stderr, "compression failed\n");
    std::exit(1);
  }
  Bytes out(static_cast<std::size_t>(size));
  gzip->GetData(static_cast<UINT32>(size), out.data());
  return out;
}

void Project(benchmark::State& state, BYTE mode, const Bytes& input) {
  auto gzip = NewGzip();
  for (auto _ : state) {
    // Starts the kept object afresh for each pass, inside the timing, just as the zlib sides set
    // up a stream per pass.
    gzip->Init(mode);
    if (gzip->Process(static_cast<UINT32>(input.size()), input.data()) != S_OK) state.SkipWithError("Process failed");
    INT32 size = 0;
    gzip->GetSize(&size);
    benchmark::DoNotOptimize(size);
  }
  // Counts input bytes, so a decompression rate is per packed byte, not per byte produced.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void LimitCompress(benchmark::State& state, const Bytes& input) {
  // This stream compresses nothing. It only lets deflateBound work out the worst-case size, which
  // depends on the settings, so they must match those in the loop.
  z_stream probe{};
  deflateInit2(&probe, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&probe, input.size()));
  deflateEnd(&probe);
  for (auto _ : state) {
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    // The cast only fits zlib's non-const field; deflate does not write to its input.
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // With output space for the worst case, a single call must reach the end of the stream; any
    // other result is an error.
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate failed");
    benchmark::DoNotOptimize(s.total_out);
    deflateEnd(&s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void LimitDecompress(benchmark::State& state, const Bytes& input, std::size_t outputSize) {
  // Exactly the size of the original data, so one inflate call has room to finish.
  Bytes out(outputSize);
  for (auto _ : state) {
    z_stream s{};
    // 47 is 32 + 15: 32 turns on detection of a zlib or gzip header, and 15 is the largest window.
    inflateInit2(&s, 47);
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(s.total_out);
    inflateEnd(&s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

struct Data {
  const char* name;
  Bytes plain;
  Bytes packed;
};

}  // namespace

int main(int argc, char** argv) {
  static std::vector<Data> data;
  // Two sizes times two kinds make four. Adding a size or kind means raising this, or push_back
  // would move the elements and leave the captured references dangling.
  data.reserve(4);  // the pairs keep references
  for (const std::size_t mib : {1u, 16u}) {
    const std::size_t n = std::size_t{mib} << 20;
    const std::string size = std::to_string(mib) + "MiB";
    data.push_back({"text", TextLike(n, 1), {}});
    data.push_back({"random", Random(n, 2), {}});
    // Covers just the two entries added in this round, 0 and 1, then 2 and 3, so no pair is
    // registered twice.
    for (std::size_t i = data.size() - 2; i < data.size(); ++i) {
      Data& d = data[i];
      // Packed once here, outside any timing, before the benchmarks run.
      d.packed = Compressed(d.plain);
      const std::string label = std::string(d.name) + "/" + size;
      bench::RegisterPair(
          "Gzip/compress/" + label, [&d](benchmark::State& s) { Project(s, 1, d.plain); },
          [&d](benchmark::State& s) { LimitCompress(s, d.plain); });
      bench::RegisterPair(
          "Gzip/decompress/" + label, [&d](benchmark::State& s) { Project(s, 0, d.packed); },
          [&d](benchmark::State& s) { LimitDecompress(s, d.packed, d.plain.size()); });
    }
  }
  return bench::Main(argc, argv);
}
