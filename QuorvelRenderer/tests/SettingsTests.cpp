// "Graphics.Quality": proposed from the adapter, read back, repaired when
// out of range, and turned into the multisample count.
#include "GraphicsSettings.h"
#include "RendererTestSupport.h"

namespace renderertest {
namespace {

TEST_F(RendererTest, TheAdapterProposesTheQuality) {
  struct Case {
    std::u16string adapter;
    UINT32 proposed;
  };
  // The rows pin down the matching: the vendor word counts in this exact case, so the lower-case
  // row and another vendor's GTX 980 both get 1, while a missing space before 980 still gives 4.
  const Case cases[] = {
      {u"NVIDIA GeForce GTX 650", 3},  {u"NVIDIA GeForce GTX 760", 3},   {u"NVIDIA GeForce GTX 980", 4},
      {u"NVIDIA GeForce GTX 1070", 2}, {u"NVIDIA GeForce GTX 1080", 2},  {u"NVIDIA GeForce GTX 480", 4},
      {u"NVIDIA Quadro K4000", 1},     {u"Quorvel Software Adapter", 1}, {u"AMD Radeon GTX 980", 1},
      {u"nvidia GeForce GTX 980", 1},  {u"NVIDIA GeForce GTX980", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProposedQuality(c.adapter), c.proposed);
    SoftwareDevice::AdapterConfig adapter;
    adapter.description = c.adapter;
    SoftwareDevice::SetAdapters({adapter});
    // Lua's require hands back a loaded module as it is, so the entry is cleared to have the
    // configuration built afresh for this adapter, without what the last one left in it.
    RunLua("package.loaded['Game.Config'] = nil");
    RenderSystem* system = Start();
    ASSERT_NE(system, nullptr);
    // Nothing stored: the proposal is the setting.
    EXPECT_EQ(system->Quality(), c.proposed);
    const std::vector<std::string> calls = ConfigCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "set_default Graphics.Quality " + std::to_string(c.proposed));
    EXPECT_EQ(system->ChooseSampleDesc(DXGI_FORMAT_B8G8R8A8_UNORM).Count, SampleCountOfQuality(c.proposed));
    Stop();
  }
}

TEST_F(RendererTest, AStoredQualityOutOfRangeIsRepairedAndSaved) {
  struct Case {
    const char* stored;
    UINT32 quality;
    bool repaired;
  };
  // Each stored text is a Lua expression, so 0/0 gives a NaN. 0 and 4 are the ends of the valid
  // range; 2.5 is cut down to 2 and counts as valid, so nothing is written back.
  const Case cases[] = {
      {"7", 1, true},    {"-1", 1, true},    {"0", 0, false},  {"4", 4, false},
      {"2.5", 2, false}, {"1e300", 1, true}, {"0/0", 1, true},
  };
  for (const auto& c : cases) {
    RunLua("package.loaded['Game.Config'] = nil");
    RunLua(std::string("require('Game.Config').values['Graphics.Quality'] = ") + c.stored);
    RenderSystem* system = Start();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->Quality(), c.quality) << c.stored;
    std::vector<std::string> expected = {"load", "set_default Graphics.Quality 1", "get Graphics.Quality"};
    // The repaired value is set before the save, or the save would store the bad one.
    if (c.repaired) {
      expected.push_back("set Graphics.Quality 1");
      expected.push_back("save");
    }
    EXPECT_EQ(ConfigCalls(), expected) << c.stored;
    Stop();
  }
}

TEST(GraphicsSettings, SampleCounts) {
  // Quality 1 to 4 doubles from 1 to 8 samples; 0 and the values past 4 fall back to a single
  // sample.
  const UINT32 counts[] = {1, 1, 2, 4, 8, 1, 1};
  for (UINT32 quality = 0; quality < 7; ++quality) EXPECT_EQ(SampleCountOfQuality(quality), counts[quality]);
  EXPECT_EQ(SampleCountOfQuality(0xFFFFFFFFu), 1u);
}

}  // namespace
}  // namespace renderertest
