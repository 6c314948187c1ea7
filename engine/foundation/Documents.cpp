/*
 * Parsers pass the text to the library, convert the table it returns into an Object and free the
 * table. Writers go the other way: they build a library value from the Object, serialize it, copy
 * the bytes out and free what the library made. What callers receive is therefore ordinary C++
 * memory or stream output, never a library pointer. JSON and BSON output share Write, while TOML
 * goes straight to the stream.
 */
#include "foundation/Documents.h"
#include <cstring>
#include <istream>
#include <streambuf>
#include <ostream>
#include <string>
#include "foundation/Exception.h"
#include "foundation/PellithLibrary.h"

using namespace Serialization;

namespace {
using Reader = Pellith::Table* (*)(const Pellith::Slice*, Pellith::Value**);

// Null data is read as an empty document, whatever the length says. On failure the library's
// message is copied before its error value is freed; without one the general text stands.
Object Read(const PellithFunctions& f, Reader reader, const char* data, std::uint64_t length) {
  const Pellith::Slice text{data ? data : "", data ? length : 0};
  Pellith::Value* error = nullptr;
  Pellith::Table* table = reader(&text, &error);
  if (!table) {
    std::string message = "The document could not be read";
    if (error) {
      const Pellith::Slice said = f.ValueString(error);
      if (said.data) message.assign(said.data, static_cast<std::size_t>(said.length));
      f.FreeValue(error);
    }
    throw Exception(std::move(message));
  }
  // Frees the table on return and also when the conversion below throws.
  struct TableOwner {
    const PellithFunctions& f;
    Pellith::Table* table;
    ~TableOwner() { f.FreeTable(table); }
  } owner{f, table};
  return ObjectFromLibraryTable(f, table);
}

using Writer = Pellith::Slice (*)(const Pellith::Table*);
using Freer = void (*)(Pellith::Slice*);

// Sets *buffer and *length only on success; after an exception they are as the caller left them.
// The freer must be the one that belongs to the writer.
void Write(const PellithFunctions& f, Writer writer, Freer freer, const char* failure, std::unique_ptr<char[]>* buffer,
           std::uint64_t* length, const Object& object) {
  Pellith::Value* nv = LibraryTableOf(f, object);
  Pellith::Slice bytes = writer(f.ValueTable(nv));
  f.FreeValue(nv);
  if (!bytes.data) throw Exception(failure);
  // The allocation can throw, and the library's bytes must be freed then too.
  try {
    // Every byte is written: no need to clear them first.
    std::unique_ptr<char[]> copy(new char[bytes.length ? bytes.length : 1]);
    // An empty result still gets a one-byte allocation, so *buffer is not null after success.
    std::memcpy(copy.get(), bytes.data, static_cast<std::size_t>(bytes.length));
    *length = bytes.length;
    *buffer = std::move(copy);
  } catch (...) {
    freer(&bytes);
    throw;
  }
  freer(&bytes);
}

// The stream's lines, each ended by one LF: the rest of the stream, with an
// LF added after a last line that has none. Leaves the stream as reading
// it line by line to its end would.
std::string ReadLines(std::istream& in) {
  std::string text;
  // A stream that has already failed or reached its end gives empty text.
  if (in.good()) {
    std::streambuf* source = in.rdbuf();
    char chunk[1 << 14];
    // A short read is not taken as the end; only a count of 0 or less stops the loop.
    for (std::streamsize n; source && (n = source->sgetn(chunk, sizeof chunk)) > 0;) {
      text.append(chunk, static_cast<std::size_t>(n));
    }
    // "a = 1" gains an LF, while empty text stays empty.
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  // Reading from the buffer directly doesn't touch the stream's state, so the flags are set by
  // hand. A stream set to throw on these bits throws here.
  in.setstate(std::ios::eofbit | std::ios::failbit);
  return text;
}
}  // namespace

Object ParseToml(std::istream& in) {
  // Must outlive the Read call, which is given only a pointer into it.
  const std::string text = ReadLines(in);
  const PellithFunctions& f = PellithLibrary::Instance();
  return Read(f, f.ParseTable, text.data(), text.size());
}

Object ParseJson(const char* data, std::uint64_t length) {
  const PellithFunctions& f = PellithLibrary::Instance();
  return Read(f, f.ParseTableJSON, data, length);
}

Object ParseBson(const char* data, std::uint64_t length) {
  const PellithFunctions& f = PellithLibrary::Instance();
  return Read(f, f.ParseTableBSON, data, length);
}

void ToToml(std::ostream& out, const Object& object) {
  const PellithFunctions& f = PellithLibrary::Instance();
  Pellith::Value* nv = LibraryTableOf(f, object);
  Pellith::Value* text = f.SerializeTable(f.ValueTable(nv));
  f.FreeValue(nv);
  // Checked after nv is freed, so this exception leaves nothing behind.
  if (!text) throw Exception("Somehow, I couldn't turn an object into TOML D:");
  const Pellith::Slice said = f.ValueString(text);
  if (said.data) out.write(said.data, static_cast<std::streamsize>(said.length));
  f.FreeValue(text);
}

void ToJson(std::unique_ptr<char[]>* buffer, std::uint64_t* length, const Object& object) {
  const PellithFunctions& f = PellithLibrary::Instance();
  Write(f, f.SerializeTableJSON, f.FreeJSONData, "Somehow, I couldn't turn an object into JSON D:", buffer, length,
        object);
}

void ToBson(std::unique_ptr<char[]>* buffer, std::uint64_t* length, const Object& object) {
  const PellithFunctions& f = PellithLibrary::Instance();
  Write(f, f.SerializeTableBSON, f.FreeBSONData, "Somehow, I couldn't turn an object into BSON D:", buffer, length,
        object);
}
