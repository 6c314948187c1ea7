#pragma once
// The one thread that decodes images. It owns the imaging factory and runs
// decoding jobs one at a time through a single-slot mailbox; every imaging
// object is created, used and released on that thread. Callers block until
// their job has run.
//
// The thread starts with the first Decode, so a program that loads no image
// never has it.
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include "wic/Wincodec.h"
#include "win32/ComPtr.h"

// What a caller hands to the decoding thread: work on the factory and the
// opened image, whose result the caller reads once Decode succeeded.
class ImageDecodeTask {
 public:
  using Work = std::function<HRESULT(IWICImagingFactory2* factory, IWICBitmapDecoder* decoder)>;

  explicit ImageDecodeTask(Work work) : work_(std::move(work)), result_(promise_.get_future()) {}

  // Runs the work; an exception becomes its HRESULT.
  void Run(IWICImagingFactory2* factory, IWICBitmapDecoder* decoder);
  // Waits for the work's result; only after Decode returned a success.
  HRESULT Result() { return result_.get(); }

 private:
  Work work_;
  std::promise<HRESULT> promise_;
  std::future<HRESULT> result_;
};

class WicLoader {
 public:
  // Makes the imaging factory on the decoding thread.
  using FactoryMaker = std::function<HRESULT(IWICImagingFactory2** factory)>;

  enum class LoaderState : UINT32 { Idle = 0, Posted = 1, Stopping = 2 };

  // The imaging factory 2 from its in-process server.
  static HRESULT CreateFactory(IWICImagingFactory2** factory);

  explicit WicLoader(FactoryMaker makeFactory = &WicLoader::CreateFactory);
  ~WicLoader();
  WicLoader(const WicLoader&) = delete;
  WicLoader& operator=(const WicLoader&) = delete;

  // The process's loader, made on the first call.
  static WicLoader& Instance();

  // Opens the file as an image on the decoding thread and runs the task
  // with it. S_OK: the task ran and its result is waiting in it. A failure
  // (the file is no image, the factory could not be made, the loader is
  // stopping: 0x8007139F) means the task did not run.
  HRESULT Decode(const std::u16string& path, ImageDecodeTask& task);

  // Whether the decoding thread has been started.
  bool Started() const;
  // Stops the thread and refuses every later Decode; also done by the
  // destructor.
  void Stop();

 private:
  using Job = std::function<HRESULT(IWICImagingFactory2* factory)>;

  void ThreadMain();
  // Runs the job in the slot; its exceptions become its HRESULT.
  void RunSlot(IWICImagingFactory2* factory, HRESULT factoryResult);
  static HRESULT DecodeJob(IWICImagingFactory2* factory, const std::u16string& path, ImageDecodeTask& task);

  const FactoryMaker makeFactory_;
  std::condition_variable wake_;
  mutable std::mutex lock_;
  LoaderState state_ = LoaderState::Idle;
  std::thread thread_;
  // The posted job and where its result goes; kept after it ran until the
  // next post replaces it.
  Job job_;
  std::promise<HRESULT> jobResult_;
};
