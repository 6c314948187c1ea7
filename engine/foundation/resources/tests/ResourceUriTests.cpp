/*
 * Checks how resource URIs turn into file paths and open streams, in a temporary working directory
 * whose Assets folder backs the "assets" scheme. Resolved shows the path alone, while
 * OpenResourceStream is tried on real files for refusals, line ending conversion and missing
 * files. A URI that names no file gives an empty result or a null holder; an unknown scheme, bad
 * text or a path outside Assets throws. The last test calls JoinPath directly and needs no files.
 */
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include "ResourceTestSupport.h"
#include "foundation/Text.h"
#include "foundation/resources/ResourceUri.h"

namespace {

using ResourceUris = AssetsFolder;

std::string Resolved(const std::string& uri) {
  const std::optional<std::u16string> path = ResolveResourcePath(uri);
  return path ? WideToUtf8(*path) : "<none>";
}

// Reads from the current position to the end. The holder must stay alive meanwhile, and a stream
// that has already failed gives empty text.
std::string ReadAll(resources::StreamHolder& holder) {
  std::istream& stream = holder.GetStream();
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

TEST_F(ResourceUris, EveryFormResolves) {
  struct Case {
    const char* uri;
    std::string path;
  };
  const std::string assets = Root() + "/Assets";
  // The scheme matches in any case, backslashes become slashes, and the query and fragment are
  // dropped. Dot segments are resolved, so "/a/./b/../c.toml" ends as "/a/c.toml".
  const Case cases[] = {
      {"assets:/Config/Input.toml", assets + "/Config/Input.toml"},
      {"assets:///a.toml", assets + "/a.toml"},
      {"ASSETS:/Upper/a.toml", assets + "/Upper/a.toml"},
      {"assets:/Audio/FMOD/Desktop/Master Bank.bank", assets + "/Audio/FMOD/Desktop/Master Bank.bank"},
      {"assets:/a/./b/../c.toml", assets + "/a/c.toml"},
      {"assets:/Levels\\Arena\\Space.toml", assets + "/Levels/Arena/Space.toml"},
      {"assets:/x.toml?ignored=1#frag", assets + "/x.toml"},
      {"file:///tmp/x.json", "/tmp/x.json"},
      {"file:///tmp/dir/../y.bson", "/tmp/y.bson"},
      {"file:///", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(Resolved(c.uri), c.path);
  }
  EXPECT_EQ(OpenResourceStream("file:///"), nullptr);
}

TEST_F(ResourceUris, UnknownSchemesAndBadTextAreErrors) {
  EXPECT_EQ(MessageChain([] { ResolveResourcePath("data:text/plain,hello"); }), "Unknown resource URI scheme `data`");
  EXPECT_EQ(MessageChain([] { OpenResourceStream("http://example.com/a.toml"); }),
            "Unknown resource URI scheme `http`");
  // Caught here because MessageChain keeps only the text, and this check needs the result code.
  try {
    OpenResourceStream("no scheme here");
    FAIL() << "no exception";
  } catch (const HRESULTException& e) {
    EXPECT_EQ(e.Result(), E_INVALIDARG);
  }
}

TEST_F(ResourceUris, AssetsPathsThatClimbOutAreRefused) {
  // A real file just above Assets, so a climb that got through would open it rather than look like
  // a missing file.
  Write("secret.toml", "x = 1\n");
  Write("Assets/inside.toml", "x = 2\n");
  // Backslashes and percent-encoding hide these dot segments from the URI parser, so the climb
  // shows only in the decoded path. The last form is encoded twice: "%252e" becomes "%2e", then
  // ".".
  const char* escapes[] = {
      "assets:/..\\secret.toml",         "assets:/Config\\..\\..\\secret.toml",
      "assets:/a/..%2F..%2Fsecret.toml", "assets:/a/%2E%2E%5C%2e%2e%5Csecret.toml",
      "assets:/%252e%252e/secret.toml",
  };
  for (const char* uri : escapes) {
    SCOPED_TRACE(uri);
    const std::string message = MessageChain([&] { OpenResourceStream(uri); });
    EXPECT_EQ(message.rfind("The resource path ", 0), 0u) << message;
    EXPECT_NE(message.find(" leaves the Assets folder"), std::string::npos) << message;
    EXPECT_EQ(MessageChain([&] { ResolveResourcePath(uri); }), message);
  }
  // Dot segments the parser removes stay inside.
  EXPECT_EQ(Resolved("assets:/../../inside.toml"), Root() + "/Assets/inside.toml");
  // Here the encoded dots form a whole segment, which the parser removes at the root, leaving
  // "/inside.toml".
  EXPECT_NE(OpenResourceStream("assets:/%2e%2e/inside.toml"), nullptr);
  // A file URI names any file.
  const auto outside = OpenResourceStream("file://" + Root() + "/secret.toml");
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(ReadAll(*outside), "x = 1\n");
}

TEST_F(ResourceUris, TextModeOnlyForTomlJsonAndTxtPaths) {
  const std::string crlf = "a = 1\r\nb = 2\r\n\r\nlone\rcr";
  const std::string lf = "a = 1\nb = 2\n\nlone\rcr";
  struct Case {
    const char* file;
    const char* uri;
    bool text;
  };
  // Unlike the choice of a value's format, text mode compares extensions exactly, so "upper.TOML"
  // keeps its bytes.
  const Case cases[] = {
      {"Assets/Config/Input.toml", "assets:/Config/Input.toml", true},
      {"Assets/d.json", "assets:/d.json", true},
      {"Assets/n.txt", "assets:/n.txt", true},
      {"Assets/upper.TOML", "assets:/upper.TOML", false},
      {"Assets/b.bson", "assets:/b.bson", false},
      {"Assets/none", "assets:/none", false},
      {"outside.json", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Write(c.file, crlf);
    const std::string uri = c.uri ? std::string(c.uri) : "file://" + Root() + "/" + c.file;
    const auto holder = OpenResourceStream(uri);
    ASSERT_NE(holder, nullptr);
    std::uint64_t size = 0;
    ASSERT_TRUE(holder->GetSize(&size));
    // The size is that of the file, not of the converted text: 23 bytes here, of which text mode
    // delivers 20 after joining three pairs.
    EXPECT_EQ(size, crlf.size());
    EXPECT_EQ(ReadAll(*holder), c.text ? lf : crlf);
  }
}

TEST_F(ResourceUris, TextModeJoinsPairsSplitAcrossReads) {
  // A CR at the end of one read block and its LF at the start of the next.
  std::string bytes(4095, 'x');
  // The 4095 letters and the CR fill 4096 bytes, so the LF is the first byte of the next block.
  bytes += "\r\n";
  bytes += std::string(5000, 'y');
  // A CR as the very last byte has no partner to wait for and must still come out.
  bytes += "\r";
  Write("Assets/long.txt", bytes);
  const auto holder = OpenResourceStream("assets:/long.txt");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(ReadAll(*holder), std::string(4095, 'x') + "\n" + std::string(5000, 'y') + "\r");
}

TEST_F(ResourceUris, MissingFilesAndFolders) {
  EXPECT_EQ(OpenResourceStream("assets:/missing.toml"), nullptr);
  EXPECT_EQ(OpenResourceStream("assets:/missing/deeper.bson"), nullptr);
  std::filesystem::create_directories(root_ / "Assets" / "folder.toml");
  const auto folder = OpenResourceStream("assets:/folder.toml");
  // A folder gives a holder whose stream has failed, unlike a missing file, which gives null.
  // Callers have to check both.
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(folder->GetStream().fail());
  EXPECT_EQ(ReadAll(*folder), "");
}

TEST(ResourcePaths, JoiningRules) {
  struct Case {
    std::u16string path;
    std::u16string part;
    std::u16string joined;
  };
  // No separator is added to an empty path or after a colon, and none is doubled. A null character
  // ends the part, so the three units "a", null, "b" add only "a".
  const Case cases[] = {
      {u"", u"Assets", u"Assets"},
      {u"C:", u"Data", u"C:Data"},
      {u"/root/", u"a", u"/root/a"},
      {u"/root", u"/a", u"/root/a"},
      {u"/root", u"a\\b\\c", u"/root/a/b/c"},
      {u"/root", u"\\a", u"/root/a"},
      {u"/root", u"", u"/root"},
      {u"/root", std::u16string(u"a\0b", 3), u"/root/a"},
  };
  for (const Case& c : cases) {
    // JoinPath changes its first argument, so it works on a copy and the failure message can still
    // show the original.
    std::u16string path = c.path;
    resources::JoinPath(path, c.part);
    EXPECT_EQ(path, c.joined) << WideToUtf8(c.path) << " + " << WideToUtf8(c.part);
  }
}

}  // namespace
