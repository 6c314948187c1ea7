// One frame of the render system: the back buffer is cleared, every scene
// of the list records on parallel jobs behind its depth clear, the prompt's
// job comes last, the lists execute in launch order and the frame is
// presented. Occlusion and display-mode changes are handled here.
#include <cstdio>
#include <new>
#include "RenderSystem.h"
#include "Report.h"
#include "scene/Scene.h"
#include "window/ExitPrompt.h"
#include "win32/Clock.h"
#include "win32/Debugger.h"
#include "win32/Shell.h"

namespace {
constexpr FLOAT kClearColour[4] = {25 / 255.0f, 25 / 255.0f, 112 / 255.0f, 1.0f};

void WriteLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
}  // namespace

HRESULT RenderSystem::RenderFrame() {
  try {
    return DrawFrame();
  } catch (const std::bad_alloc&) {
    jobs_.Clear();
    return REPORT_FAILURE(E_OUTOFMEMORY);
  } catch (...) {
    jobs_.Clear();
    return REPORT_FAILURE(E_FAIL);
  }
}

HRESULT RenderSystem::DrawFrame() {
  if (!swapChain_ || !immediate_) return E_NOT_VALID_STATE;
  if (occluded_) {
    if (swapChain_->Present(0, DXGI_PRESENT_TEST) != S_OK) return S_OK;
    RETURN_IF_FAILED(RebuildBackBuffer());
    WriteLine("Frame is back");
    occluded_ = false;
  }
  // Buffers that could not be rebuilt on a resize fail every frame until a
  // rebuild succeeds.
  if (FAILED(buffersFailure_)) return buffersFailure_;

  jobs_.Clear();
  immediate_->ClearRenderTargetView(renderTargetView_.Get(), kClearColour);
  for (const auto& [order, scene] : scenes_) {
    LaunchDepthClearJob();
    // Its result does not stop the frame; a failing job of the scene does.
    scene->Render();
  }
  if (promptActive_) LaunchPromptJob();
  if (const HRESULT hr = jobs_.ExecuteInOrder(immediate_.Get(), d2dLock_.Get()); FAILED(hr)) return hr;

  BOOL fullscreen = FALSE;
  RETURN_IF_FAILED(swapChain_->GetFullscreenState(&fullscreen, nullptr));
  fullscreen_ = fullscreen != FALSE;
  const HRESULT presented = swapChain_->Present(fullscreen_ ? 1 : 0, 0);
  if (FAILED(presented)) return REPORT_FAILURE(presented);
  if (presented == DXGI_STATUS_OCCLUDED) {
    WriteLine("Frame is occluded");
    occluded_ = true;
    Sleep(10);
  } else if (presented == DXGI_STATUS_MODE_CHANGED) {
    RETURN_IF_FAILED(RebuildBackBuffer());
  }
  assetCache_.Purge();
  return S_OK;
}

HRESULT RenderSystem::AcquireDeferredContext(ID3D11DeviceContext** out) {
  return jobs_.AcquireContext(device_.Get(), out);
}

void RenderSystem::LaunchJob(JobRecorder record) {
  ComPtr<RenderSystem> self(this);
  auto output = std::make_shared<RenderResult>();
  // A copy of its own: the arguments below are taken in no set order.
  std::shared_ptr<RenderResult> slot = output;
  jobs_.Append(concurrency::create_task([self = std::move(self), record = std::move(record),
                                         slot = std::move(slot)]() mutable {
    *slot = self->RunJob(record);
    // Whatever the job holds goes before the frame sees its result, so the
    // last reference of anything never drops on a worker.
    record = nullptr;
    self.Reset();
    slot.reset();
  }),
               std::move(output));
}

RenderResult RenderSystem::RunJob(const JobRecorder& record) {
  RenderResult result;
  try {
    ComPtr<ID3D11DeviceContext> context;
    result.result = AcquireDeferredContext(context.GetAddressOf());
    if (FAILED(result.result)) return result;
    result.result = record(context.Get());
    if (FAILED(result.result)) return result;  // the context is not pooled
    result.result = context->FinishCommandList(FALSE, result.commandList.GetAddressOf());
    if (FAILED(result.result)) {
      REPORT_FAILURE(result.result);
      if (IsDebuggerPresent()) DebugBreak();
      result.commandList = nullptr;
      return result;
    }
    jobs_.ReturnContext(std::move(context));
  } catch (const std::bad_alloc&) {
    result = RenderResult{nullptr, E_OUTOFMEMORY};
  } catch (...) {
    result = RenderResult{nullptr, E_FAIL};
  }
  return result;
}

void RenderSystem::LaunchDepthClearJob() {
  LaunchJob([this](ID3D11DeviceContext* context) {
    context->ClearDepthStencilView(depthStencilView_.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    return S_OK;
  });
}

void RenderSystem::LaunchPromptJob() {
  LaunchJob([this](ID3D11DeviceContext* context) {
    context->ClearDepthStencilView(depthStencilView_.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    context->ClearState();
    BindTargets(context);
    if (prompt_) prompt_->Draw(context);
    return S_OK;
  });
}
