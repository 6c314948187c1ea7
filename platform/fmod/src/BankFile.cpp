/*
 * Loads a bank file and turns its TOML text into BankData, refusing whatever it does not
 * recognize. ReadBankFile fetches the bytes; ParseBank passes them through ParserText and
 * toml::parse, then gives the root table to ReadBank, which walks the sections with small typed
 * readers. Those readers throw Malformed instead of returning codes, and ParseBank turns that into
 * FMOD_ERR_FILE_BAD. The result is built in a local and moved out last, so the caller's BankData
 * changes only when the whole text was accepted.
 */
#include "BankFile.h"
#include "ParserText.h"
#include <sys/stat.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <fstream>
#include <set>
#include <toml++/toml.h>

namespace fmodimpl {

namespace {

// Any malformation; turned into FMOD_ERR_FILE_BAD at the top.
struct Malformed {};

// Being noreturn, this lets callers go on after a failed check as if it had passed, for instance
// to dereference a pointer just tested. Call it only beneath ParseBank, whose try block catches
// the exception.
[[noreturn]] void Bad() { throw Malformed{}; }

// The reference points into the parsed tree and is good only while ParseBank's root table lives.
// Whatever goes into BankData has to be copied out.
const toml::table& AsTable(const toml::node& node) {
  const toml::table* table = node.as_table();
  if (!table) Bad();
  return *table;
}

// Only the keys a table of this kind may have.
void OnlyKeys(const toml::table& table, std::initializer_list<std::string_view> keys) {
  // An unknown key is an error so that a misspelled optional one is noticed. "Is3d" instead of
  // "Is3D" fails here rather than leaving the event 2D without a word.
  for (auto&& [key, value] : table) {
    bool known = false;
    for (std::string_view k : keys) known = known || key.str() == k;
    if (!known) Bad();
  }
}

// An empty string is accepted here; callers that need a name test for that themselves.
std::string Text(const toml::node& node) {
  const toml::value<std::string>* value = node.as_string();
  if (!value) Bad();
  const std::string& text = value->get();
  // Names and paths reach callers as C strings.
  if (text.find('\0') != std::string::npos) Bad();
  return text;
}

FMOD_GUID Guid(const toml::node& node) {
  FMOD_GUID guid{};
  if (!ParseGuid(Text(node), &guid)) Bad();
  return guid;
}

int Milliseconds(const toml::node& node) {
  const toml::value<std::int64_t>* value = node.as_integer();
  // The range is checked on the 64-bit value before the cast, so 2147483648 is refused instead of
  // turning into some other int.
  if (!value || value->get() < 0 || value->get() > INT_MAX) Bad();
  return static_cast<int>(value->get());
}

bool Flag(const toml::node& node) {
  const toml::value<bool>* value = node.as_boolean();
  if (!value) Bad();
  return value->get();
}

// An integer or a float that a finite float holds.
float Number(const toml::node& node) {
  double number = 0;
  if (const toml::value<std::int64_t>* i = node.as_integer()) {
    number = static_cast<double>(i->get());
  } else if (const toml::value<double>* f = node.as_floating_point()) {
    number = f->get();
  } else {
    Bad();
  }
  // TOML allows inf and nan, so both are refused here. The limit lies just under the largest
  // float, about 3.4028e38, so the cast cannot overflow: 1e39 is a fine double but fails.
  if (!std::isfinite(number) || std::fabs(number) > 3.4e38) Bad();
  return static_cast<float>(number);
}

const toml::array& Array(const toml::node& node) {
  const toml::array* array = node.as_array();
  if (!array) Bad();
  return *array;
}

// Null means the key is absent, which callers take as "keep the default". Require is the
// counterpart for keys that must be there.
const toml::node* Get(const toml::table& table, std::string_view key) { return table.get(key); }

const toml::node& Require(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (!node) Bad();
  return *node;
}

// One set covers the bank, its buses, VCAs and events, so a GUID used twice fails even when the
// two objects are of different kinds.
class Ids {
 public:
  void Add(const FMOD_GUID& id) {
    if (!ids_.insert(id).second) Bad();
  }

 private:
  std::set<FMOD_GUID, GuidLess> ids_;
};

ParameterModel ReadParameter(const toml::table& table) {
  OnlyKeys(table, {"Name", "Minimum", "Maximum", "Default"});
  ParameterModel parameter;
  parameter.name = Text(Require(table, "Name"));
  parameter.minimum = Number(Require(table, "Minimum"));
  parameter.maximum = Number(Require(table, "Maximum"));
  const toml::node* value = Get(table, "Default");
  parameter.defaultValue = value ? Number(*value) : parameter.minimum;
  if (parameter.name.empty() || parameter.minimum > parameter.maximum || parameter.defaultValue < parameter.minimum ||
      parameter.defaultValue > parameter.maximum) {
    Bad();
  }
  return parameter;
}

// The TOML type of Value picks the property type: 1 becomes an integer, 1.0 a float and "1" a
// string. Arrays, tables and dates reach the last branch, where Text refuses them.
UserPropertyModel ReadUserProperty(const toml::table& table) {
  OnlyKeys(table, {"Name", "Value"});
  UserPropertyModel property;
  property.name = Text(Require(table, "Name"));
  if (property.name.empty()) Bad();
  const toml::node& value = Require(table, "Value");
  if (const toml::value<std::int64_t>* i = value.as_integer()) {
    if (i->get() < INT_MIN || i->get() > INT_MAX) Bad();
    property.type = FMOD_STUDIO_USER_PROPERTY_TYPE_INTEGER;
    property.intValue = static_cast<int>(i->get());
  } else if (value.is_floating_point()) {
    property.type = FMOD_STUDIO_USER_PROPERTY_TYPE_FLOAT;
    property.floatValue = Number(value);
  } else if (value.is_boolean()) {
    property.type = FMOD_STUDIO_USER_PROPERTY_TYPE_BOOLEAN;
    property.boolValue = Flag(value);
  } else {
    property.type = FMOD_STUDIO_USER_PROPERTY_TYPE_STRING;
    property.stringValue = Text(value);
  }
  return property;
}

// T needs a name member, which must be unique within the list. Items keep the order of the file,
// and a missing key gives an empty list.
template <typename T, typename F>
std::vector<T> ReadNamed(const toml::table& event, std::string_view key, F read) {
  std::vector<T> items;
  std::set<std::string> names;
  if (const toml::node* node = Get(event, key)) {
    for (const toml::node& element : Array(*node)) {
      items.push_back(read(AsTable(element)));
      if (!names.insert(items.back().name).second) Bad();
    }
  }
  return items;
}

BankData::Event ReadEvent(const toml::table& table) {
  OnlyKeys(table, {"Id", "Length", "Sustain", "Bus", "Is3D", "MinDistance", "MaxDistance", "Stream", "Parameter",
                   "UserProperty", "Cues"});
  BankData::Event event;
  event.id = Guid(Require(table, "Id"));
  event.length = Milliseconds(Require(table, "Length"));
  if (const toml::node* node = Get(table, "Sustain")) {
    event.sustain = Milliseconds(*node);
    // The sustain point must come before the end: with Length 1000, 999 passes and 1000 fails. A
    // Length of 0 skips the comparison, so any sustain point is accepted then.
    if (event.length > 0 && *event.sustain >= event.length) Bad();
  }
  if (const toml::node* node = Get(table, "Bus")) event.bus = Guid(*node);
  if (const toml::node* node = Get(table, "Is3D")) event.is3D = Flag(*node);
  if (const toml::node* node = Get(table, "Stream")) event.stream = Flag(*node);
  if (const toml::node* node = Get(table, "MinDistance")) event.minDistance = Number(*node);
  if (const toml::node* node = Get(table, "MaxDistance")) event.maxDistance = Number(*node);
  // Runs after both optional keys are read, so defaults count too. An event that gives only
  // MinDistance 30 fails, because its maximum is still 20.
  if (event.minDistance < 0 || event.minDistance > event.maxDistance) Bad();
  event.parameters = ReadNamed<ParameterModel>(table, "Parameter", ReadParameter);
  event.userProperties = ReadNamed<UserPropertyModel>(table, "UserProperty", ReadUserProperty);
  if (const toml::node* node = Get(table, "Cues")) {
    // Cues are plain strings and not tables with a Name, so ReadNamed does not fit and the checks
    // for empty and repeated names are made here.
    std::set<std::string> names;
    for (const toml::node& element : Array(*node)) {
      event.cues.push_back(Text(element));
      if (event.cues.back().empty() || !names.insert(event.cues.back()).second) Bad();
    }
  }
  return event;
}

bool HasPrefix(const std::string& path) {
  for (std::string_view prefix : {"event:/", "bus:/", "vca:/", "bank:/"}) {
    if (path.starts_with(prefix)) return true;
  }
  return false;
}

void ReadBank(const toml::table& root, BankData* bank) {
  OnlyKeys(root, {"Format", "Id", "Bus", "VCA", "Event", "Strings"});
  const toml::value<std::int64_t>* format = Require(root, "Format").as_integer();
  if (!format || format->get() != 1) Bad();
  bank->id = Guid(Require(root, "Id"));
  Ids ids;
  ids.Add(bank->id);

  if (const toml::node* node = Get(root, "Bus")) {
    int masters = 0;
    for (const toml::node& element : Array(*node)) {
      const toml::table& table = AsTable(element);
      OnlyKeys(table, {"Id", "Master", "Parent"});
      BankData::Bus bus;
      bus.id = Guid(Require(table, "Id"));
      ids.Add(bus.id);
      if (const toml::node* master = Get(table, "Master")) bus.master = Flag(*master);
      if (const toml::node* parent = Get(table, "Parent")) bus.parent = Guid(*parent);
      // The master is the top of the bus tree, so it cannot have a parent.
      if (bus.master && bus.parent) Bad();
      if (bus.parent && SameGuid(*bus.parent, bus.id)) Bad();
      masters += bus.master ? 1 : 0;
      bank->buses.push_back(bus);
    }
    // No master at all is fine, as in a bank that holds only strings; two are not.
    if (masters > 1) Bad();
  }
  if (const toml::node* node = Get(root, "VCA")) {
    for (const toml::node& element : Array(*node)) {
      const toml::table& table = AsTable(element);
      OnlyKeys(table, {"Id"});
      bank->vcas.push_back(Guid(Require(table, "Id")));
      ids.Add(bank->vcas.back());
    }
  }
  if (const toml::node* node = Get(root, "Event")) {
    for (const toml::node& element : Array(*node)) {
      bank->events.push_back(ReadEvent(AsTable(element)));
      ids.Add(bank->events.back().id);
    }
  }
  if (const toml::node* node = Get(root, "Strings")) {
    // Kept apart from ids on purpose: a string may name an object of this same bank, whose GUID is
    // already in ids and would count as a duplicate there.
    std::set<FMOD_GUID, GuidLess> named;
    std::set<std::string> paths;
    for (auto&& [key, value] : AsTable(*node)) {
      FMOD_GUID guid{};
      if (!ParseGuid(std::string(key.str()), &guid)) Bad();
      std::string path = Text(value);
      if (!HasPrefix(path)) Bad();
      // One path per object and one object per path, whatever the case of
      // the GUID text.
      if (!named.insert(guid).second || !paths.insert(path).second) Bad();
      // The set above took its own copy of path, so moving the string out here is harmless.
      bank->strings.emplace_back(guid, std::move(path));
    }
  }
}

}  // namespace

FMOD_RESULT ReadBankFile(const char* path, std::string* text) {
  struct stat info {};
  if (stat(path, &info) != 0) {
    // ENOTDIR means that a part of the path before the last is not a directory, so the file cannot
    // exist. Other failures, such as denied access, count as a bad file.
    return errno == ENOENT || errno == ENOTDIR ? FMOD_ERR_FILE_NOTFOUND : FMOD_ERR_FILE_BAD;
  }
  // Refuse devices and pipes, which could block or never end.
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kMaxBankFileSize) return FMOD_ERR_FILE_BAD;
  std::ifstream file(path, std::ios::binary);
  if (!file) return FMOD_ERR_FILE_BAD;
  text->assign(static_cast<std::size_t>(info.st_size), '\0');
  file.read(text->data(), static_cast<std::streamsize>(text->size()));
  // A file that shrank since stat gives what is there; one that grew is cut.
  text->resize(static_cast<std::size_t>(file.gcount()));
  // A short read sets the eof and fail bits but not the bad bit, so a file that shrank passes and
  // only a real read error is refused.
  if (file.bad()) return FMOD_ERR_FILE_BAD;
  return FMOD_OK;
}

FMOD_RESULT ParseBank(std::string_view text, BankData* bank) {
  // Repeats the limit of ReadBankFile because the text may come from elsewhere.
  if (text.size() > kMaxBankFileSize) return FMOD_ERR_FILE_BAD;
  const std::optional<std::string> parserText = ParserText(text);
  if (!parserText) return FMOD_ERR_FILE_BAD;
  try {
    const toml::table root = toml::parse(*parserText);
    BankData parsed;
    ReadBank(root, &parsed);
    *bank = std::move(parsed);
    return FMOD_OK;
  } catch (const Malformed&) {
    return FMOD_ERR_FILE_BAD;
  } catch (const toml::parse_error&) {
    return FMOD_ERR_FILE_BAD;
  }
}

}  // namespace fmodimpl
