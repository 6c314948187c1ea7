/*
 * Loads files through the process-wide ValueCache and checks the parser chosen for each extension,
 * how long a parsed tree is reused and what failures report. Each test writes its files into a
 * fresh Assets folder and reads them back by URI. The cache is keyed by the URI's text and does
 * not notice a changed file, so new contents appear only after a Collect or under another
 * spelling. Handles decide what a Collect may remove.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "ResourceTestSupport.h"
#include "foundation/Documents.h"
#include "foundation/resources/ValueResource.h"

namespace {

using Serialization::Value;

class ValueResources : public AssetsFolder {
 protected:
  // Tests reuse URI spellings while the folder behind them changes, so an entry left here could
  // answer a later test with old data. The handles local to a test are gone by now, so Collect can
  // drop their entries.
  void TearDown() override {
    ValueCache().Collect();
    AssetsFolder::TearDown();
  }

  // Returns a copy of the text, so value may come from a handle that lasts only for the calling
  // expression.
  static std::string Text(const Value& value, const std::string& key) {
    return value.AsObject().GetOrAdd(key).AsString().Get();
  }
};

TEST_F(ValueResources, EachFormatByItsExtension) {
  Write("Assets/Config/game.toml", "[Game]\r\nName = \"Arena\"\r\n");
  Write("Assets/Levels/level.json", "{\"Name\": \"Level\"}");
  // The format is chosen in any case, but only a lower-case extension opens in text mode. The JSON
  // parser therefore sees these CR LF pairs and must take them as white space.
  Write("Assets/Levels/upper.JSON", "{\r\n\"Name\":\r\n\"Upper\"}\r\n");
  Write("Assets/Levels/bom.json", "\xEF\xBB\xBF{\"Name\": \"Bom\"}");
  Value object = Value::NewObject();
  object.AsObject().Set("Name", Value::FromString("Binary"));
  object.AsObject().Set("Count", Value::FromInt64(3));
  std::unique_ptr<char[]> bytes;
  std::uint64_t length = 0;
  ToBson(&bytes, &length, object.AsObject());
  // BSON holds zero bytes, so the string is built from the length and not from a terminator.
  Write("Assets/data.bin", std::string(bytes.get(), length));
  Write("Assets/notes.txt", std::string(bytes.get(), length));

  const ResourceHandle<Value> game = ValueCache().Get("assets:/Config/game.toml");
  EXPECT_EQ(Text(game->AsObject().GetOrAdd("Game"), "Name"), "Arena");
  EXPECT_EQ(Text(*ValueCache().Get("assets:/Levels/level.json"), "Name"), "Level");
  EXPECT_EQ(Text(*ValueCache().Get("assets:/Levels/upper.JSON"), "Name"), "Upper");
  EXPECT_EQ(Text(*ValueCache().Get("assets:/Levels/bom.json"), "Name"), "Bom");
  const ResourceHandle<Value> binary = ValueCache().Get("assets:/data.bin");
  EXPECT_EQ(Text(*binary, "Name"), "Binary");
  // The count was written as a 64-bit integer and must not come back as a floating number.
  EXPECT_FALSE(binary->AsObject().GetOrAdd("Count").AsNumber().isFloating);
  // There is no text reader: a ".txt" resource is BSON too.
  EXPECT_EQ(Text(*ValueCache().Get("assets:/notes.txt"), "Name"), "Binary");
  EXPECT_EQ(Text(*ValueCache().Get("file://" + Root() + "/Assets/Levels/level.json"), "Name"), "Level");
}

TEST_F(ValueResources, CachedUntilCollectedThenReadAgain) {
  Write("Assets/a.toml", "v = \"first\"\n");
  const std::string uri = "assets:/a.toml";
  // Kept beyond both handles only to compare addresses. The entry stays indexed, as nothing
  // collects before the next Get.
  const Value* tree = nullptr;
  {
    const ResourceHandle<Value> first = ValueCache().Get(uri);
    const ResourceHandle<Value> second = ValueCache().Get(uri);
    EXPECT_EQ(first.Get(), second.Get());
    tree = first.Get();
  }
  // The file changes while the entry has no handle. The next Get still returns the first tree,
  // because a hit does not look at the file.
  Write("Assets/a.toml", "v = \"second\"\n");
  const ResourceHandle<Value> hit = ValueCache().Get(uri);
  EXPECT_EQ(hit.Get(), tree);
  EXPECT_EQ(Text(*hit, "v"), "first");
  ValueCache().Collect();  // a live handle keeps the entry
  EXPECT_EQ(Text(*ValueCache().Get(uri), "v"), "first");

  // The same file under another spelling is another entry.
  EXPECT_EQ(Text(*ValueCache().Get("assets:///a.toml"), "v"), "second");
}

TEST_F(ValueResources, AfterCollectTheFileIsReadAgain) {
  Write("Assets/b.json", "{\"v\": 1}");
  EXPECT_EQ(ValueCache().Get("assets:/b.json")->AsObject().GetOrAdd("v").AsNumber().AsInt64(), 1);
  Write("Assets/b.json", "{\"v\": 2}");
  // No handle is held here, as the one above ended with its statement. Collect therefore drops the
  // entry, and the next Get reads 2.
  ValueCache().Collect();
  EXPECT_EQ(ValueCache().Get("assets:/b.json")->AsObject().GetOrAdd("v").AsNumber().AsInt64(), 2);
}

TEST_F(ValueResources, FailuresAreClearAndLeaveNothingBehind) {
  // Folders with resource names: they exist but cannot be read, so they must report "cannot be
  // opened" and not "does not exist".
  std::filesystem::create_directories(root_ / "Assets" / "folder.toml");
  std::filesystem::create_directories(root_ / "Assets" / "folder.bson");
  Write("Assets/broken.json", "{\"v\": ");
  Write("secret.toml", "x = 1\n");
  struct Case {
    const char* uri;
    const char* message;
  };
  const Case cases[] = {
      {"assets:/missing.toml",
       "Failed to load resource assets:/missing.toml | Resource does not exist (assets:/missing.toml)"},
      {"assets:/missing.bson",
       "Failed to load resource assets:/missing.bson | Resource does not exist (assets:/missing.bson)"},
      {"assets:/folder.toml",
       "Failed to load resource assets:/folder.toml | Resource cannot be opened (assets:/folder.toml)"},
      {"assets:/folder.bson",
       "Failed to load resource assets:/folder.bson | Resource cannot be opened (assets:/folder.bson)"},
      {"assets://other/a.toml", "Failed to load resource assets://other/a.toml | Unknown host other"},
      {"data:x", "Failed to load resource data:x | Unknown resource URI scheme `data`"},
      {"file:///", "Failed to load resource file:/// | Resource does not exist (file:///)"},
      {"assets:/..\\secret.toml",
       "Failed to load resource assets:/..\\secret.toml | The resource path /..\\secret.toml leaves the Assets folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(MessageChain([&] { ValueCache().Get(c.uri); }), c.message);
  }
  const std::string parse = MessageChain([] { ValueCache().Get("assets:/broken.json"); });
  EXPECT_EQ(parse.rfind("Failed to load resource assets:/broken.json | ", 0), 0u) << parse;
  // The parser's wording is left open; this only requires that some cause follows the cache's
  // line.
  EXPECT_GT(parse.size(), std::string("Failed to load resource assets:/broken.json | ").size());
  EXPECT_EQ(MessageChain([] { ValueCache().Get("not a uri"); }).rfind("Failed to load resource not a uri | ", 0), 0u);
  ValueCache().Collect();
  // None of the failed loads may leave an entry, whether it failed in the URI, the file or the
  // parser.
  EXPECT_EQ(ValueCache().EntryCount(), 0u);
}

}  // namespace
