#pragma once
// Bank files: TOML text in our own format. A bank holds buses, VCAs and
// events (the master bank) or the paths of objects (a strings bank), or
// both. Parsing checks everything a bank says about itself; what it says
// about other banks is checked when it is added to a system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "Objects.h"

namespace fmodimpl {

struct BankData {
  struct Bus {
    FMOD_GUID id{};
    bool master = false;
    std::optional<FMOD_GUID> parent;
  };
  struct Event {
    FMOD_GUID id{};
    int length = 0;
    std::optional<int> sustain;
    std::optional<FMOD_GUID> bus;
    bool is3D = false;
    bool stream = false;
    float minDistance = 1;
    float maxDistance = 20;
    std::vector<ParameterModel> parameters;
    std::vector<UserPropertyModel> userProperties;
    std::vector<std::string> cues;
  };

  FMOD_GUID id{};
  std::vector<Bus> buses;
  std::vector<FMOD_GUID> vcas;
  std::vector<Event> events;
  std::vector<std::pair<FMOD_GUID, std::string>> strings;
};

// Larger files are refused rather than read.
constexpr std::size_t kMaxBankFileSize = 4u << 20;

// FMOD_ERR_FILE_NOTFOUND when nothing is there, FMOD_ERR_FILE_BAD for what
// is not a readable regular file of at most kMaxBankFileSize bytes.
FMOD_RESULT ReadBankFile(const char* path, std::string* text);
// FMOD_ERR_FILE_BAD for anything malformed.
FMOD_RESULT ParseBank(std::string_view text, BankData* bank);

}  // namespace fmodimpl
