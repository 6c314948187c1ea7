/*
 * Asks a yes/no question over the running game and holds the caller until it is answered. Show
 * resets the state, lays out the texts and enters RunModal, which swaps in its own window
 * procedure and pumps messages until done_ is set. Timer messages in that loop render the frames
 * in which Draw paints the prompt. HandleMessage writes the answer and hover flags, and DrawPanel
 * reads them for the highlight. The saved procedure must be put back before the caller goes on, if
 * the window still exists.
 */
#include "window/ExitPrompt.h"
#include "RenderSystem.h"
#include "d2d/D2D1Helper.h"

namespace {

constexpr float kSurfaceHeight = 128.0f;

// Gives an empty pointer when the factory or the format is missing or the creation fails;
// DrawCentred then skips that text and the prompt still takes answers.
ComPtr<IDWriteTextLayout> Layout(IDWriteFactory* factory, IDWriteTextFormat* format, const std::u16string& text,
                                 float width, float height) {
  ComPtr<IDWriteTextLayout> layout;
  if (factory && format)
    factory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format, width, height,
                              layout.GetAddressOf());
  return layout;
}

// Draws a layout centred on (x, y).
void DrawCentred(ID2D1RenderTarget* target, IDWriteTextLayout* layout, float x, float y, ID2D1Brush* brush) {
  if (!layout || !brush) return;
  DWRITE_TEXT_METRICS metrics{};
  if (FAILED(layout->GetMetrics(&metrics))) return;
  // The drawing call wants the top left corner, so half the measured size is taken off: a text 40
  // wide and 12 high centred on (100, 32) starts at (80, 26).
  target->DrawTextLayout(D2D1::Point2F(x - metrics.width / 2, y - metrics.height / 2), layout, brush);
}

}  // namespace

ExitPrompt::ExitPrompt(RenderSystem* owner) : owner_(owner), overlay_(owner, false) {
  overlay_.Initialize();
  if (IDWriteFactory* const text = owner_->TextFactory()) {
    text->CreateTextFormat(u"Segoe UI Emoji", nullptr, DWRITE_FONT_WEIGHT_EXTRA_BOLD, DWRITE_FONT_STYLE_NORMAL,
                           DWRITE_FONT_STRETCH_NORMAL, 10.0f, u"en-US", format_.GetAddressOf());
  }
  owner_->CreateHudObject(surface_.GetAddressOf());
}

bool ExitPrompt::Show(const std::u16string& question, const std::u16string& yes, const std::u16string& no) {
  // answer_ is not reset here, so the previous selection stands until a key or the pointer changes
  // it.
  done_ = 0;
  hover_ = 0;
  question_ = question;
  yes_ = yes;
  no_ = no;
  IDWriteFactory* const text = owner_->TextFactory();
  questionLayout_ = Layout(text, format_.Get(), question_, 200.0f, 64.0f);
  yesLayout_ = Layout(text, format_.Get(), yes_, 100.0f, 64.0f);
  noLayout_ = Layout(text, format_.Get(), no_, 100.0f, 64.0f);
  return RunModal();
}

void ExitPrompt::Draw(ID3D11DeviceContext* context) {
  const auto clientWidth = static_cast<float>(owner_->ClientWidth());
  const auto clientHeight = static_cast<float>(owner_->ClientHeight());
  if (!surface_ || clientWidth <= 0 || clientHeight <= 0) return;
  // The height is fixed and the width follows the window's shape: 1920 by 1080 gives 227.6, cut to
  // 227 pixels. A minimised window has no client height, so the check above also prevents a
  // division by zero.
  const float width = clientWidth / clientHeight * kSurfaceHeight;
  if (FAILED(surface_->Resize(width, kSurfaceHeight, static_cast<UINT32>(width), static_cast<UINT32>(kSurfaceHeight))))
    return;
  ComPtr<ID2D1RenderTarget> target;
  surface_->GetRenderTarget(target.GetAddressOf());
  if (!target) return;
  target->BeginDraw();
  target->Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.85f));
  DrawPanel(target.Get(), width, kSurfaceHeight);
  target->EndDraw();

  // The viewport spans the whole client area, so the small surface is stretched over it.
  const D3D11_VIEWPORT viewport{0.0f, 0.0f, clientWidth, clientHeight, 0.0f, 1.0f};
  context->RSSetViewports(1, &viewport);
  ComPtr<ID3D11ShaderResourceView> view;
  surface_->GetInterface(uuid_of<ID3D11ShaderResourceView>(), reinterpret_cast<void**>(view.GetAddressOf()));
  overlay_.DrawFullscreen(context, view.Get(), false);
}

void ExitPrompt::DrawPanel(ID2D1RenderTarget* target, float width, float height) {
  ComPtr<ID2D1SolidColorBrush> white, highlight;
  target->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), white.GetAddressOf());
  const bool yes = answer_ != 0;
  const D2D1_COLOR_F colour = yes ? D2D1::ColorF(0.0f, 128.0f / 255, 0.0f, 1.0f) : D2D1::ColorF(1.0f, 0.0f, 0.0f, 1.0f);
  target->CreateSolidColorBrush(colour, highlight.GetAddressOf());
  const bool hover = hover_ != 0;
  DrawCentred(target, questionLayout_.Get(), width / 2, height / 4, white.Get());
  DrawCentred(target, yesLayout_.Get(), width / 4, 3 * height / 4, hover && yes ? highlight.Get() : white.Get());
  DrawCentred(target, noLayout_.Get(), 3 * width / 4, 3 * height / 4, hover && !yes ? highlight.Get() : white.Get());
}

// The bounds are eighths of the client size around the place where DrawPanel centres the text, so
// the two must change together. In 800 by 600, yes covers x from 150 to 250 and y from 412.5 to
// 525.
bool ExitPrompt::HitYes(float x, float y, float w, float h) {
  return y > 5.5f / 8 * h && y < 7.0f / 8 * h && x > 1.5f / 8 * w && x < 2.5f / 8 * w;
}

// The same band as for yes, around three quarters of the width: x from 550 to 650 of 800.
bool ExitPrompt::HitNo(float x, float y, float w, float h) {
  return y > 5.5f / 8 * h && y < 7.0f / 8 * h && x > 5.5f / 8 * w && x < 6.5f / 8 * w;
}

bool ExitPrompt::RunModal() {
  const HWND window = owner_->Window();
  if (!window || !IsWindow(window)) return false;
  owner_->SetPromptActive(true);
  // The call returns the procedure it replaces, kept for the restore below. Meanwhile a WM_CLOSE
  // reaches the default procedure and cannot open a second prompt.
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
  // A destroyed window has taken its timer and procedure with it, so there is nothing to restore.
  if (IsWindow(window)) {
    KillTimer(window, timer);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
  }
  owner_->SetPromptActive(false);
  return answer_ != 0;
}

LRESULT ExitPrompt::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A static procedure has no object, so it finds the prompt through the pointer that
  // RenderSystem::WindowProc stored at WM_CREATE.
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
    // The usual procedure is swapped out, so a new size has to be passed on from here.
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
        // Only the highlight goes; the last answer stays selected when the pointer leaves.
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
