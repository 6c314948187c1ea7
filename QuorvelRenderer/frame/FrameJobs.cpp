/*
 * Collects a frame's jobs in launch order, plays their command lists back in that order and
 * recycles the deferred contexts. The pool stores raw pointers, each carrying one reference that
 * moves in and out with it.
 */
#include "frame/FrameJobs.h"
#include <mutex>
#include "Report.h"

namespace {
// A job's result; a job never throws, but a future may still hold an error.
RenderResult ResultOf(const concurrency::task<void>& job, RenderResult* output) {
  try {
    job.get();
  } catch (...) {
    return RenderResult{nullptr, E_FAIL};
  }
  if (!output) return RenderResult{nullptr, E_FAIL};
  return std::move(*output);
}
}  // namespace

FrameJobs::~FrameJobs() {
  // Jobs first: one still running could return a context after the pool had been emptied.
  Clear();
  ReleaseContexts();
}

HRESULT FrameJobs::AcquireContext(ID3D11Device* device, ID3D11DeviceContext** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The pool's reference passes to the caller, so no AddRef is needed.
  if (pool_.try_pop(*out)) return S_OK;
  if (!device) return REPORT_FAILURE(E_NOT_VALID_STATE);
  std::unique_lock hold(deviceLock_);
  RETURN_IF_FAILED(device->CreateDeferredContext(0, out));
  return S_OK;
}

void FrameJobs::ReturnContext(ComPtr<ID3D11DeviceContext> context) {
  // Detach gives up the pointer without releasing it, leaving its reference to the pool.
  if (context) pool_.push(context.Detach());
}

void FrameJobs::ReleaseContexts() {
  ID3D11DeviceContext* context = nullptr;
  while (pool_.try_pop(context)) context->Release();
}

void FrameJobs::Append(concurrency::task<void> job, std::shared_ptr<RenderResult> output) {
  futures_.push_back(Job{std::move(job), std::move(output)});
}

HRESULT FrameJobs::ExecuteInOrder(ID3D11DeviceContext* immediate, ID2D1Multithread* lock) {
  while (!futures_.empty()) {
    // The result is moved out before pop_front destroys the slot.
    RenderResult done = ResultOf(futures_.front().done, futures_.front().output.get());
    futures_.pop_front();
    if (FAILED(done.result)) {
      // The jobs after it may still use the scenes; nothing may change
      // before they are done.
      Clear();
      return done.result;
    }
    if (done.commandList) {
      if (lock) lock->Enter();
      immediate->ExecuteCommandList(done.commandList.Get(), FALSE);
      if (lock) lock->Leave();
    }
  }
  return S_OK;
}

void FrameJobs::Clear() {
  // Every job is waited for before any slot is dropped.
  for (const auto& job : futures_) job.done.wait();
  futures_.clear();
}
