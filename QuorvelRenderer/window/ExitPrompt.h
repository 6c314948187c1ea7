#pragma once
// The in-game yes/no question over the game window. While it is up it runs
// its own modal message loop on the game thread with its own window
// procedure; a 15 ms timer keeps rendering frames, and each frame gets the
// prompt's job last. The player answers with Y or N or by clicking an answer.
#include <atomic>
#include <string>
#include "Rendering/IHudObject.h"
#include "d2d/DWrite.h"
#include "sprites/SpriteSet.h"
#include "win32/ComPtr.h"
#include "win32/Window.h"

class RenderSystem;

class ExitPrompt {
 public:
  // Builds the overlay's sprite set, text format and surface; a part that
  // cannot be made is left out of the drawing.
  explicit ExitPrompt(RenderSystem* owner);
  ExitPrompt(const ExitPrompt&) = delete;
  ExitPrompt& operator=(const ExitPrompt&) = delete;

  // Asks and waits for the answer; true for yes. The last selection is the
  // answer when the loop ends otherwise; a window that goes away answers no.
  bool Show(const std::u16string& question, const std::u16string& yes, const std::u16string& no);

  // The prompt's frame job: the question and answers drawn into the surface,
  // which then covers the viewport over the frame.
  void Draw(ID3D11DeviceContext* context);
  Rendering::IHudObject* Surface() const { return surface_.Get(); }

  // The answer areas of a client area of width w and height h; every bound
  // is exclusive.
  static bool HitYes(float x, float y, float w, float h);
  static bool HitNo(float x, float y, float w, float h);

  const std::u16string& Question() const { return question_; }
  const std::u16string& YesText() const { return yes_; }
  const std::u16string& NoText() const { return no_; }
  // Yes selected; the pointer is over an answer.
  bool AnswerIsYes() const { return answer_.load() != 0; }
  bool Hovering() const { return hover_.load() != 0; }

  // The period of the frame timer.
  static constexpr UINT kFramePeriod = 15;

 private:
  bool RunModal();
  static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Draws the question and answers into the surface's target.
  void DrawPanel(ID2D1RenderTarget* target, float width, float height);

  RenderSystem* const owner_;
  SpriteSet overlay_;
  ComPtr<Rendering::IHudObject> surface_;
  ComPtr<IDWriteTextFormat> format_;
  ComPtr<IDWriteTextLayout> questionLayout_, yesLayout_, noLayout_;
  std::u16string question_, yes_, no_;
  WNDPROC savedProc_ = nullptr;
  std::atomic<unsigned char> answer_{0};
  std::atomic<unsigned char> hover_{0};
  std::atomic<unsigned char> done_{0};
};
