// The TOML, JSON and BSON bridge against the value libraries' own parse and
// write of the same document of about a megabyte: nlohmann-json for JSON
// and BSON, toml++ for TOML, with the writers' settings Pellith uses. Each
// side writes the tree its own reader made of the document's JSON text, so
// that neither pays for a tree laid out by another history; ToJson/built
// writes the engine's tree as it was built, member by member.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <toml++/toml.h>
#include "BenchSupport.h"
#include "foundation/Documents.h"
#include "foundation/Value.h"

using Serialization::Value;

namespace {

// Draws n floats in [-scale, scale) and widens them to double. The widened values need many digits
// as text: 0.1f becomes 0.10000000149011612, so number conversion gets real work.
Value Floats(std::mt19937& rng, int n, float scale) {
  std::uniform_real_distribution<float> d(-scale, scale);
  Value array = Value::NewArray();
  for (int i = 0; i < n; ++i) array.AsArray().Push(Value::FromDouble(d(rng)));
  return array;
}

// A level-like document: spaces of entities with components, numbers in
// both forms, strings, booleans and small arrays.
Value MakeDocument(std::size_t entities) {
  static const char* const words[] = {"crate", "torch", "door", "guard", "lever", "banner", "pillar", "gem"};
  // The fixed seed repeats the same document on every run. The generator's sequence is set by the
  // standard but the float distribution's is not, so another standard library may give other
  // floats. Draws follow statement order: adding or moving one changes the values after it.
  std::mt19937 rng(7);
  Value root = Value::NewObject();
  root.AsObject().Set("Name", Value::FromString("Benchmark level"));
  root.AsObject().Set("Version", Value::FromInt64(3));
  Value spaces = Value::NewArray();
  for (int s = 0; s < 4; ++s) {
    Value space = Value::NewObject();
    space.AsObject().Set("Name", Value::FromString("space" + std::to_string(s)));
    // Only the last of the four spaces is paused.
    space.AsObject().Set("Paused", Value::FromBool(s == 3));
    Value list = Value::NewArray();
    // Integer division: 640 entities give 160 per space, and a count not divisible by four loses
    // its remainder.
    for (std::size_t e = 0; e < entities / 4; ++e) {
      // The 8 must match the number of words above.
      const std::string word = words[rng() % 8];
      Value transform = Value::NewObject();
      transform.AsObject().Set("Translation", Floats(rng, 3, 100));
      transform.AsObject().Set("Rotation", Floats(rng, 4, 1));
      // Steps of 0.025 from 0.5 to 2.975; a draw ending in 10 gives 0.5 + 10 / 40.0 = 0.75.
      transform.AsObject().Set("Scale", Value::FromDouble(0.5 + (rng() % 100) / 40.0));
      Value sprite = Value::NewObject();
      sprite.AsObject().Set("Texture", Value::FromString("assets:/Textures/" + word + ".png"));
      sprite.AsObject().Set("Color", Floats(rng, 4, 1));
      sprite.AsObject().Set("Layer", Value::FromInt64(static_cast<std::int64_t>(rng() % 16)));
      sprite.AsObject().Set("Visible", Value::FromBool(rng() % 4 != 0));
      Value script = Value::NewObject();
      script.AsObject().Set("Speed", Value::FromInt64(static_cast<std::int64_t>(rng() % 1000)));
      // The inner quotes must be escaped in JSON, so readers and writers also go through their
      // escape handling.
      script.AsObject().Set("Label",
                            Value::FromString("the " + word + " near the east wall, \"number\" " + std::to_string(e)));
      Value components = Value::NewObject();
      // Each child is complete before it is set into its parent, here and below, so the result
      // does not depend on whether Set copies or shares it.
      components.AsObject().Set("Transform", transform);
      components.AsObject().Set("Sprite", sprite);
      components.AsObject().Set("Script", script);
      Value tags = Value::NewArray();
      tags.AsArray().Push(Value::FromString(word));
      tags.AsArray().Push(Value::FromString(s % 2 ? "north" : "south"));
      Value entity = Value::NewObject();
      entity.AsObject().Set("Name", Value::FromString(word + std::to_string(e)));
      entity.AsObject().Set("Components", components);
      entity.AsObject().Set("Tags", tags);
      list.AsArray().Push(entity);
    }
    space.AsObject().Set("Entities", list);
    spaces.AsArray().Push(space);
  }
  root.AsObject().Set("Spaces", spaces);
  return root;
}

// The inputs of all pairs: one document as two engine trees, three texts and the two libraries'
// own trees.
struct Texts {
  Value document, built;
  std::string json, toml, bson;
  nlohmann::json jsonTree;
  toml::table tomlTree;
};

Texts& TheTexts() {
  // Built once, on the first call. The steps depend on each other: the built tree gives the JSON
  // text, that text gives the parsed tree, and the parsed tree gives the BSON and TOML texts.
  static Texts texts = [] {
    Texts t;
    t.built = MakeDocument(640);
    std::unique_ptr<char[]> buffer;
    std::uint64_t length = 0;
    ToJson(&buffer, &length, t.built.AsObject());
    t.json.assign(buffer.get(), length);
    t.document = Value::FromObject(ParseJson(t.json.data(), t.json.size()));
    ToBson(&buffer, &length, t.document.AsObject());
    // Copied by length, not up to a terminator, because BSON contains zero bytes.
    t.bson.assign(buffer.get(), length);
    std::ostringstream toml;
    ToToml(toml, t.document.AsObject());
    t.toml = toml.str();
    t.jsonTree = nlohmann::json::parse(t.json);
    // Read from the TOML text written just above, not from the JSON text, which toml++ does not
    // parse.
    t.tomlTree = toml::parse(t.toml);
    std::fprintf(stderr, "document: JSON %zu bytes, TOML %zu bytes, BSON %zu bytes\n", t.json.size(), t.toml.size(),
                 t.bson.size());
    return t;
  }();
  return texts;
}

void Bytes(benchmark::State& state, std::size_t n) {
  // The total over all iterations; the library divides it by the measured time to get a rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

}  // namespace

int main(int argc, char** argv) {
  // Refers to a static, so the references the lambdas below capture stay valid while the
  // benchmarks run.
  const Texts& t = TheTexts();
  bench::PairOptions ms;
  ms.unit = benchmark::kMillisecond;

  bench::RegisterPair(
      "Documents/ParseJson",
      [&](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(ParseJson(t.json.data(), t.json.size()));
        Bytes(s, t.json.size());
      },
      [&](benchmark::State& s) {
        // The tree is a temporary, so each pass also pays for freeing it.
        for (auto _ : s) benchmark::DoNotOptimize(nlohmann::json::parse(t.json));
        Bytes(s, t.json.size());
      },
      ms);
  bench::RegisterPair(
      "Documents/ParseToml",
      [&](benchmark::State& s) {
        for (auto _ : s) {
          // A stream that has been read stands at its end, so every pass needs a new one. Copying
          // the text into it is part of the time measured.
          std::istringstream in(t.toml);
          benchmark::DoNotOptimize(ParseToml(in));
        }
        Bytes(s, t.toml.size());
      },
      [&](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(toml::parse(t.toml));
        Bytes(s, t.toml.size());
      },
      ms);
  bench::RegisterPair(
      "Documents/ParseBson",
      [&](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(ParseBson(t.bson.data(), t.bson.size()));
        Bytes(s, t.bson.size());
      },
      [&](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(nlohmann::json::from_bson(t.bson));
        Bytes(s, t.bson.size());
      },
      ms);
  // Makes the project side for either tree. The inner lambda keeps a pointer to the tree's object,
  // not the parameter, which is gone once this returns; the tree itself must outlive the run, as
  // both static ones do.
  const auto toJson = [&](const Value& document) {
    return [&t, object = &document.AsObject()](benchmark::State& s) {
      for (auto _ : s) {
        // A new buffer in each pass, so allocating and freeing the output is counted, as it is for
        // the string dump returns.
        std::unique_ptr<char[]> buffer;
        std::uint64_t length = 0;
        ToJson(&buffer, &length, *object);
        benchmark::DoNotOptimize(buffer.get());
      }
      Bytes(s, t.json.size());
    };
  };
  const auto dumpJson = [&](benchmark::State& s) {
    for (auto _ : s) {
      // Four spaces of indent, non-ASCII characters written as they are, and invalid UTF-8
      // replaced instead of raising an exception.
      benchmark::DoNotOptimize(t.jsonTree.dump(4, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    // Counts the engine's text rather than dump's own output, so both sides divide the same number
    // of bytes by their times.
    Bytes(s, t.json.size());
  };
  bench::RegisterPair("Documents/ToJson", toJson(t.document), dumpJson, ms);
  // The same library side as the pair above, so the two results differ only in how the engine's
  // tree came about.
  bench::RegisterPair("Documents/ToJson/built", toJson(t.built), dumpJson, ms);
  bench::RegisterPair(
      "Documents/ToToml",
      [&](benchmark::State& s) {
        for (auto _ : s) {
          std::ostringstream out;
          ToToml(out, t.document.AsObject());
          // Uses the stream's final position as the result, which avoids copying the text out with
          // str().
          benchmark::DoNotOptimize(out.tellp());
        }
        Bytes(s, t.toml.size());
      },
      [&](benchmark::State& s) {
        for (auto _ : s) {
          std::ostringstream out;
          out << t.tomlTree << "\n";
          benchmark::DoNotOptimize(out.tellp());
        }
        Bytes(s, t.toml.size());
      },
      ms);
  bench::RegisterPair(
      "Documents/ToBson",
      [&](benchmark::State& s) {
        for (auto _ : s) {
          std::unique_ptr<char[]> buffer;
          std::uint64_t length = 0;
          ToBson(&buffer, &length, t.document.AsObject());
          benchmark::DoNotOptimize(buffer.get());
        }
        Bytes(s, t.bson.size());
      },
      [&](benchmark::State& s) {
        // Returns a new vector each pass, the counterpart of the buffer allocated on the other
        // side.
        for (auto _ : s) benchmark::DoNotOptimize(nlohmann::json::to_bson(t.jsonTree));
        Bytes(s, t.bson.size());
      },
      ms);
  return bench::Main(argc, argv);
}
