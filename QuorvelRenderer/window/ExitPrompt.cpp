#include "window/ExitPrompt.h"
#include "RenderSystem.h"

bool ExitPrompt::Show(const std::u16string& question, const std::u16string& yes, const std::u16string& no) {
  done_ = 0;
  hover_ = 0;
  question_ = question;
  yes_ = yes;
  no_ = no;
  return RunModal();
}

bool ExitPrompt::HitYes(float x, float y, float w, float h) {
  return y > 5.5f / 8 * h && y < 7.0f / 8 * h && x > 1.5f / 8 * w && x < 2.5f / 8 * w;
}

bool ExitPrompt::HitNo(float x, float y, float w, float h) {
  return y > 5.5f / 8 * h && y < 7.0f / 8 * h && x > 5.5f / 8 * w && x < 6.5f / 8 * w;
}

bool ExitPrompt::RunModal() {
  const HWND window = owner_->Window();
  if (!window || !IsWindow(window)) return false;
  owner_->SetPromptActive(true);
  savedProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ExitPrompt::WindowProc)));
  const auto timer = reinterpret_cast<UINT_PTR>(this);
  SetTimer(window, timer, kFramePeriod, nullptr);
  MSG msg{};
  for (;;) {
    const BOOL got = GetMessageW(&msg, window, 0, 0);
    if (got == -1) {
      // The window is gone (closed while the prompt was up): that is a no.
      answer_ = 0;
      break;
    }
    if (got == 0) {
      // Leave the quit request for the loop outside.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (done_) break;
  }
  if (IsWindow(window)) {
    KillTimer(window, timer);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
  }
  owner_->SetPromptActive(false);
  return answer_ != 0;
}

LRESULT ExitPrompt::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* system = reinterpret_cast<RenderSystem*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  ExitPrompt* prompt = system ? system->Prompt() : nullptr;
  if (!prompt) return DefWindowProcW(window, message, wParam, lParam);
  return prompt->HandleMessage(window, message, wParam, lParam);
}

LRESULT ExitPrompt::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto point = static_cast<std::uintptr_t>(lParam);
  const float x = LOWORD(point);
  const float y = HIWORD(point);
  const auto w = static_cast<float>(owner_->ClientWidth());
  const auto h = static_cast<float>(owner_->ClientHeight());
  switch (message) {
    case WM_SIZE:
      owner_->OnResize(LOWORD(point), HIWORD(point));
      return 0;
    case WM_CHAR:
      if (wParam == 'Y' || wParam == 'y') {
        answer_ = 1;
        done_ = 1;
      } else if (wParam == 'N' || wParam == 'n') {
        answer_ = 0;
        done_ = 1;
      }
      return 0;
    case WM_TIMER:
      owner_->RenderFrame();
      return 0;
    case WM_MOUSEMOVE:
      if (HitYes(x, y, w, h)) {
        answer_ = 1;
        hover_ = 1;
      } else if (HitNo(x, y, w, h)) {
        answer_ = 0;
        hover_ = 1;
      } else {
        hover_ = 0;
      }
      return 0;
    case WM_LBUTTONUP:
      if (HitYes(x, y, w, h)) {
        answer_ = 1;
        done_ = 1;
      } else if (HitNo(x, y, w, h)) {
        answer_ = 0;
        done_ = 1;
      }
      return 0;
    case WM_DESTROY:
      // A close while the prompt is up destroys the window: the game ends.
      owner_->RequestQuit();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
