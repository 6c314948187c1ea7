#pragma once
// The jobs of one frame, kept in launch order, and the pool of deferred
// contexts they record on. Contexts in the pool are held by the pool; a job
// takes one and gives it back after a successful recording.
#include <deque>
#include <memory>
#include <shared_mutex>
#include "concurrency/Concurrency.h"
#include "d2d/D2D1.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

// What one job recorded: its command list (none when nothing was recorded)
// and its result.
struct RenderResult {
  ComPtr<ID3D11CommandList> commandList;
  HRESULT result = S_OK;
};

class FrameJobs {
 public:
  FrameJobs() = default;
  FrameJobs(const FrameJobs&) = delete;
  FrameJobs& operator=(const FrameJobs&) = delete;
  ~FrameJobs();

  // A context of the pool, or a new deferred context of the device, made
  // while holding the device lock exclusively.
  HRESULT AcquireContext(ID3D11Device* device, ID3D11DeviceContext** out);
  void ReturnContext(ComPtr<ID3D11DeviceContext> context);
  // Releases every pooled context.
  void ReleaseContexts();
  std::size_t PooledContexts() const { return pool_.unsafe_size(); }

  // A started job and the slot it leaves its result in. The job drops its
  // own reference to the slot before it finishes: what it recorded is then
  // held here only, and released on the thread that executes the frame
  // (a worker keeps the task's state a little past its end).
  void Append(concurrency::task<void> job, std::shared_ptr<RenderResult> output);
  std::size_t Pending() const { return futures_.size(); }

  // Waits for the jobs in launch order and executes their lists on the
  // immediate context, each inside the Direct2D lock, so that no Direct2D
  // drawing on the device runs at the same time. The first failed job ends
  // it: the jobs after it are waited for and dropped, and its HRESULT
  // comes back.
  HRESULT ExecuteInOrder(ID3D11DeviceContext* immediate, ID2D1Multithread* lock);

  // Waits for every job and drops what they recorded.
  void Clear();

 private:
  concurrency::concurrent_queue<ID3D11DeviceContext*> pool_;
  struct Job {
    concurrency::task<void> done;
    std::shared_ptr<RenderResult> output;
  };
  std::deque<Job> futures_;
  std::shared_mutex deviceLock_;
};
