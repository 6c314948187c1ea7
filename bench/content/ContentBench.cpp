// The content container's Load and Save of a 64 MiB file against the plain
// system calls that move the same bytes: read() of the whole file, and
// write() + fsync() + rename() of a temporary file over it. Wall-clock
// time: most of a save is waiting for the disk. The files go to
// $QUORVEL_BENCH_DIR, else the system's temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "BenchSupport.h"
#include "Content.h"
#include "win32/ComPtr.h"

// Declared here by hand; riid names the interface wanted and out receives it, so the caller passes
// the address of an interface pointer of that same type.
extern "C" HRESULT CreateContentManager(REFIID riid, void** out);

namespace {

constexpr int kRecords = 64;
constexpr std::size_t kRecordSize = 1 << 20;

// A real check, not an assert, so it also holds in release builds. std::exit still destroys
// finished statics, so a failure inside a benchmark reaches ~Files, but locals such as open
// descriptors are not unwound.
void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "content benchmark: %s failed\n", what);
    std::exit(1);
  }
}

std::string Folder() {
  const char* dir = std::getenv("QUORVEL_BENCH_DIR");
  // An empty variable counts as unset. Without that test an empty folder would put the files at
  // the root of the file system.
  return dir && *dir ? dir : std::filesystem::temp_directory_path().string();
}

// Widens byte by byte without decoding, so it expects a path in plain ASCII.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

ComPtr<Content::IContentManager> NewManager() {
  ComPtr<Content::IContentManager> manager;
  Require(CreateContentManager(uuid_of<Content::IContentManager>(), reinterpret_cast<void**>(manager.GetAddressOf())) ==
              S_OK,
          "CreateContentManager");
  return manager;
}

// A root of 64 binary records of 1 MiB each.
void Fill(Content::IContentManager* manager) {
  Require(manager->Load(nullptr) == S_OK, "Load(nullptr)");
  ComPtr<Content::IContentNamedSet> root;
  Require(manager->GetRoot(root.GetAddressOf()) == S_OK, "GetRoot");
  ComPtr<Content::IContentFactory> factory;
  Require(manager->GetFactory(uuid_of<Content::IContentBinaryData>(), factory.GetAddressOf()) == S_OK, "GetFactory");
  std::vector<unsigned char> bytes(kRecordSize);
  for (int r = 0; r < kRecords; ++r) {
    // Keeps the low byte of i * 131 + r: record 0 starts 0, 131, 6 and record 1 starts 1, 132, 7.
    // With r below 256, no two records share a byte at the same position.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + r);
    ComPtr<Content::IContentBinaryData> record;
    Require(factory->Create(uuid_of<Content::IContentBinaryData>(), reinterpret_cast<void**>(record.GetAddressOf())) ==
                S_OK,
            "Create");
    record->Write(bytes.size(), bytes.data());
    char name[16];
    std::snprintf(name, sizeof name, "blob%02d", r);
    // The length goes without the terminator: 6 for "blob00" to "blob63".
    Require(root->Set(static_cast<UINT16>(std::char_traits<char>::length(name)), name, record.Get()) == S_OK, "Set");
  }
}

// State shared by the four benchmarks. The managers are member initialisers, so both exist before
// the constructor body fills and saves one of them.
struct Files {
  std::string saved, limit;
  std::u16string savedWide;
  ComPtr<Content::IContentManager> writer = NewManager();
  ComPtr<Content::IContentManager> reader = NewManager();
  std::vector<char> bytes;  // the serialized root, for the limit

  Files() {
    // The process id keeps two runs in the same folder apart.
    const std::string base = Folder() + "/quorvel-bench-" + std::to_string(getpid());
    saved = base + ".content";
    limit = base + "-limit.content";
    savedWide = Wide(saved);
    Fill(writer.Get());
    // Both load sides read this file, so it has to exist even when only the load pair is run.
    Require(writer->Save(savedWide.c_str()) == S_OK, "Save");
    ComPtr<Content::IContentNamedSet> root;
    writer->GetRoot(root.GetAddressOf());
    UINT64 size = 0;
    // The size is asked first because Serialize writes into a buffer the caller has already made
    // large enough.
    root->GetSerializedSize(&size);
    bytes.resize(size);
    Require(root->Serialize(size, bytes.data()) == S_OK, "Serialize");
  }
  // Runs at process end, since the only instance is static. If SaveLimit never ran, its file is
  // missing and the second unlink merely returns an error nobody reads.
  ~Files() {
    writer->Clear();
    reader->Clear();
    unlink(saved.c_str());
    unlink(limit.c_str());
  }
};

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves on by what was taken.
    const ssize_t n = write(fd, data, size);
    Require(n > 0, "write");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void SaveLimit(const Files& f) {
  const std::string temporary = f.limit + ".tmp";
  // O_EXCL refuses a leftover temporary file. Each pass renames its own away, so the next pass can
  // create it again.
  const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  Require(fd >= 0, "open");
  WriteAll(fd, f.bytes.data(), f.bytes.size());
  // Before the rename, so that the final name never stands for data still on its way to the disk.
  Require(fsync(fd) == 0, "fsync");
  close(fd);
  Require(rename(temporary.c_str(), f.limit.c_str()) == 0, "rename");
}

// Into a buffer that stays: the read alone, without the first touch of new
// memory.
void LoadLimit(const Files& f, std::vector<char>& buffer) {
  const int fd = open(f.saved.c_str(), O_RDONLY | O_CLOEXEC);
  Require(fd >= 0, "open");
  struct stat st {};
  fstat(fd, &st);
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  // Allocates on the first pass; later passes find the same size and reuse the memory.
  buffer.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, buffer.data() + done, size - done);
    // Zero counts as failure too: a file shorter than fstat reported would otherwise loop forever.
    Require(n > 0, "read");
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  benchmark::DoNotOptimize(buffer.data());
}

}  // namespace

int main(int argc, char** argv) {
  // Static storage lets the lambda below use it without a capture.
  static Files files;
  bench::PairOptions wall;
  wall.realTime = true;
  wall.unit = benchmark::kMillisecond;
  const auto bytes = [](benchmark::State& s) {
    // Both sides of each pair count the serialized root, so their rates compare directly.
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * files.bytes.size()));
  };
  bench::RegisterPair(
      "Content/Save/64MiB",
      [&](benchmark::State& s) {
        for (auto _ : s) Require(files.writer->Save(files.savedWide.c_str()) == S_OK, "Save");
        bytes(s);
      },
      [&](benchmark::State& s) {
        for (auto _ : s) SaveLimit(files);
        bytes(s);
      },
      wall);
  bench::RegisterPair(
      "Content/Load/64MiB",
      [&](benchmark::State& s) {
        for (auto _ : s) Require(files.reader->Load(files.savedWide.c_str()) == S_OK, "Load");
        // After the timed loop, so dropping the last loaded content is not measured.
        files.reader->Clear();
        bytes(s);
      },
      [&](benchmark::State& s) {
        std::vector<char> buffer;
        for (auto _ : s) LoadLimit(files, buffer);
        bytes(s);
      },
      wall);
  return bench::Main(argc, argv);
}
