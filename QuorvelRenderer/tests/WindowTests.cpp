// The game window's handlers, its procedure and the message pump.
#include <string>
#include <vector>
#include "RendererTestSupport.h"

namespace renderertest {
namespace {

// What one handler saw; it takes the messages it is told to.
struct Recorder {
  Recorder(std::string n, std::vector<std::string>* j) : name(std::move(n)), journal(j) {}
  std::string name;
  std::vector<std::string>* journal;
  std::vector<UINT> seen;
  bool take = false;
  LRESULT result = 0;
  int cleanups = 0;
};

bool Record(void* context, const WindowMessage* message, LRESULT* result) {
  auto* r = static_cast<Recorder*>(context);
  r->seen.push_back(message->message);
  r->journal->push_back(r->name + ":" + std::to_string(message->message));
  EXPECT_EQ(message->time, 0u);
  EXPECT_EQ(message->pt.x, 0);
  if (r->take) *result = r->result;
  return r->take;
}

void CleanUp(void* context) { ++static_cast<Recorder*>(context)->cleanups; }

bool Saw(const Recorder& r, UINT message) {
  for (UINT m : r.seen)
    if (m == message) return true;
  return false;
}

TEST_F(RendererTest, HandlersAreNumberedAndRunInOrderUntilOneTakesTheMessage) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  std::vector<std::string> journal;
  Recorder first{"first", &journal}, second{"second", &journal}, every{"every", &journal};
  UINT64 handles[3] = {99, 99, 99};
  ASSERT_EQ(system->AddWindowHandler(WM_USER, &Record, &first, &CleanUp, &handles[0]), S_OK);
  ASSERT_EQ(system->AddWindowHandler(WM_USER, &Record, &second, &CleanUp, &handles[1]), S_OK);
  ASSERT_EQ(system->AddWindowHandler(0, &Record, &every, &CleanUp, &handles[2]), S_OK);
  EXPECT_EQ(handles[0], 0u);
  EXPECT_EQ(handles[1], 1u);
  EXPECT_EQ(handles[2], 2u);

  // Nobody takes it: the message's own handlers in order, then id 0.
  EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"first:1024", "second:1024", "every:1024"}));
  // The first that takes it ends the dispatch with its result.
  journal.clear();
  first.take = true;
  first.result = 77;
  EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 77);
  EXPECT_EQ(journal, (std::vector<std::string>{"first:1024"}));
  // Other messages reach only id 0.
  journal.clear();
  SendMessageW(window, WM_USER + 1, 0, 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"every:1025"}));

  // Removal: clean-up once, then S_FALSE; handles are not reused.
  EXPECT_EQ(system->RemoveWindowHandler(handles[0]), S_OK);
  EXPECT_EQ(first.cleanups, 1);
  EXPECT_EQ(system->RemoveWindowHandler(handles[0]), S_FALSE);
  EXPECT_EQ(first.cleanups, 1);
  EXPECT_EQ(system->RemoveWindowHandler(12345), S_FALSE);
  UINT64 next = 0;
  ASSERT_EQ(system->AddWindowHandler(WM_USER, &Record, &first, nullptr, &next), S_OK);
  EXPECT_EQ(next, 3u);
  // Without a clean-up, or without a context, nothing runs.
  EXPECT_EQ(system->RemoveWindowHandler(next), S_OK);
  UINT64 noContext = 0;
  ASSERT_EQ(system->AddWindowHandler(WM_USER, &Record, nullptr, &CleanUp, &noContext), S_OK);
  EXPECT_EQ(system->RemoveWindowHandler(noContext), S_OK);
  EXPECT_EQ(first.cleanups, 1);

  EXPECT_EQ(system->AddWindowHandler(WM_USER, &Record, &first, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(system->AddWindowHandler(WM_USER, nullptr, &first, nullptr, &next), E_INVALIDARG);
  // Destruction does not run the remaining clean-ups.
  Stop();
  EXPECT_EQ(second.cleanups, 0);
  EXPECT_EQ(every.cleanups, 0);
}

TEST_F(RendererTest, ASizeHandlerThatTakesTheMessageKeepsTheBuffers) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  std::vector<std::string> journal;
  Recorder sizes{"size", &journal};
  sizes.take = true;
  UINT64 handle = 0;
  ASSERT_EQ(system->AddWindowHandler(WM_SIZE, &Record, &sizes, nullptr, &handle), S_OK);
  const UINT64 fixes = system->FixCount();
  ASSERT_TRUE(WindowTest::UserResize(window, 800, 600));
  EXPECT_FALSE(system->PumpMessages());
  EXPECT_TRUE(Saw(sizes, WM_SIZE));
  EXPECT_EQ(system->FixCount(), fixes);
  EXPECT_EQ(system->ClientWidth(), 1280u);

  // Not taken: the render system resizes.
  sizes.take = false;
  ASSERT_TRUE(WindowTest::UserResize(window, 640, 480));
  EXPECT_FALSE(system->PumpMessages());
  EXPECT_EQ(system->FixCount(), fixes + 1);
  EXPECT_EQ(system->ClientWidth(), 640u);
  EXPECT_EQ(system->ClientHeight(), 480u);
}

TEST_F(RendererTest, ClosingAsksAndOnlyAYesDestroysTheWindow) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  std::vector<std::string> journal;
  Recorder every{"every", &journal};
  UINT64 handle = 0;
  ASSERT_EQ(system->AddWindowHandler(0, &Record, &every, nullptr, &handle), S_OK);

  // "No": the window and the quit flag stay.
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(WindowTest::UserClose(window));
  ASSERT_TRUE(WindowTest::PostText(window, u"n"));
  EXPECT_FALSE(system->PumpMessages());
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(Saw(every, WM_CLOSE));
  EXPECT_FALSE(system->QuitRequested());
  // The close brought a minimised window back.
  EXPECT_FALSE(IsIconic(window));
  EXPECT_EQ(system->Prompt()->Question(), u"Are you sure you want to exit?");
  EXPECT_EQ(system->Prompt()->YesText(), u"Yes");
  EXPECT_EQ(system->Prompt()->NoText(), u"No");

  // "Yes": id 0 sees the close, the window goes, the pump says quit.
  ASSERT_TRUE(WindowTest::UserClose(window));
  ASSERT_TRUE(WindowTest::PostText(window, u"y"));
  EXPECT_TRUE(system->PumpMessages());
  EXPECT_TRUE(Saw(every, WM_CLOSE));
  EXPECT_FALSE(Saw(every, WM_DESTROY));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(system->QuitRequested());
  EXPECT_TRUE(system->PumpMessages());
}

TEST_F(RendererTest, WithoutTheEngineNothingHasCrashed) {
  // This process has not loaded the engine library: its window asks.
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  ASSERT_TRUE(WindowTest::UserClose(system->Window()));
  ASSERT_TRUE(WindowTest::PostText(system->Window(), u"n"));
  EXPECT_FALSE(system->PumpMessages());
  EXPECT_TRUE(IsWindow(system->Window()));
  EXPECT_GE(Presents(), 0u);
}

TEST_F(RendererTest, TheDestroyedWindowEndsTheGameForGood) {
  RenderSystem* system = Start();
  ASSERT_NE(system, nullptr);
  const HWND window = system->Window();
  std::vector<std::string> journal;
  Recorder every{"every", &journal};
  UINT64 handle = 0;
  ASSERT_EQ(system->AddWindowHandler(0, &Record, &every, nullptr, &handle), S_OK);
  PostMessageW(window, WM_USER, 0, 0);
  EXPECT_FALSE(system->PumpMessages());
  EXPECT_EQ(journal, (std::vector<std::string>{"every:1024"}));

  // WM_DESTROY sets the flag and reaches no handler; the flag stays.
  journal.clear();
  DestroyWindow(window);
  EXPECT_FALSE(Saw(every, WM_DESTROY));
  EXPECT_TRUE(system->QuitRequested());
  EXPECT_TRUE(system->PumpMessages());
  EXPECT_TRUE(system->PumpMessages());
}

}  // namespace
}  // namespace renderertest
