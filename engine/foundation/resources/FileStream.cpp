#include "foundation/resources/FileStream.h"
#include <sys/stat.h>
#include <fstream>
#include <streambuf>

namespace {
// Reads a file in binary and collapses each CR LF pair into LF.
class TextModeBuffer final : public std::streambuf {
 public:
  bool Open(const std::string& path) { return file_.open(path, std::ios::in | std::ios::binary) != nullptr; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::size_t count = 0;
    while (count == 0) {
      const std::streamsize got = file_.sgetn(raw_, sizeof raw_);
      if (got <= 0) {
        if (heldCr_) {
          heldCr_ = false;
          text_[count++] = '\r';
        }
        break;
      }
      for (std::streamsize i = 0; i < got; ++i) {
        const char c = raw_[i];
        if (heldCr_) {
          heldCr_ = false;
          if (c != '\n') text_[count++] = '\r';
        }
        if (c == '\r') {
          heldCr_ = true;  // decided by the next byte, which may be in the next block
        } else {
          text_[count++] = c;
        }
      }
    }
    if (count == 0) return traits_type::eof();
    setg(text_, text_, text_ + count);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::filebuf file_;
  bool heldCr_ = false;
  char raw_[4096];
  char text_[4097];  // one more for a CR held over from the previous block
};

class TextModeStream final : public std::istream {
 public:
  explicit TextModeStream(const std::string& path) : std::istream(nullptr) {
    rdbuf(&buffer_);
    if (!buffer_.Open(path)) setstate(std::ios::failbit);
  }

 private:
  TextModeBuffer buffer_;
};

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}
}  // namespace

std::unique_ptr<std::istream> OpenFileStream(const std::string& path, bool textMode) {
  if (!IsRegularFile(path)) {
    // Directories open for reading here and devices may never end: neither
    // is a resource.
    auto failed = std::make_unique<std::ifstream>();
    failed->setstate(std::ios::failbit);
    return failed;
  }
  if (textMode) return std::make_unique<TextModeStream>(path);
  auto stream = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
  if (!stream->is_open()) stream->setstate(std::ios::failbit);
  return stream;
}
