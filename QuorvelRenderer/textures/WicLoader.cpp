#include "textures/WicLoader.h"
#include <new>
#include <shared_mutex>
#include "Report.h"

namespace {

template <typename Work>
HRESULT Caught(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

void ImageDecodeTask::Run(IWICImagingFactory2* factory, IWICBitmapDecoder* decoder) {
  promise_.set_value(Caught([&] { return work_(factory, decoder); }));
}

HRESULT WicLoader::CreateFactory(IWICImagingFactory2** factory) {
  return CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory2,
                          reinterpret_cast<void**>(factory));
}

WicLoader::WicLoader(FactoryMaker makeFactory) : makeFactory_(std::move(makeFactory)) {}

WicLoader::~WicLoader() { Stop(); }

WicLoader& WicLoader::Instance() {
  static struct Holder {
    std::shared_mutex lock;
    bool created = false;
    std::unique_ptr<WicLoader> loader;
  } holder;
  {
    std::shared_lock hold(holder.lock);
    if (holder.created) return *holder.loader;
  }
  std::unique_lock hold(holder.lock);
  if (!holder.created) {
    holder.loader = std::make_unique<WicLoader>();
    holder.created = true;
  }
  return *holder.loader;
}

bool WicLoader::Started() const {
  std::lock_guard hold(lock_);
  return thread_.joinable();
}

void WicLoader::Stop() {
  {
    std::lock_guard hold(lock_);
    if (state_ == LoaderState::Stopping) return;
    // A job posted but not taken yet will not run: its caller learns so.
    if (state_ == LoaderState::Posted) jobResult_.set_value(E_NOT_VALID_STATE);
    state_ = LoaderState::Stopping;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  job_ = nullptr;
}

HRESULT WicLoader::Decode(const std::u16string& path, ImageDecodeTask& task) {
  return Caught([&] {
    std::future<HRESULT> done;
    {
      std::unique_lock hold(lock_);
      if (state_ == LoaderState::Stopping) return E_NOT_VALID_STATE;
      if (!thread_.joinable()) thread_ = std::thread(&WicLoader::ThreadMain, this);
      wake_.wait(hold, [&] { return state_ != LoaderState::Posted; });
      if (state_ == LoaderState::Stopping) return E_NOT_VALID_STATE;
      job_ = [&path, &task](IWICImagingFactory2* factory) { return DecodeJob(factory, path, task); };
      jobResult_ = std::promise<HRESULT>();
      done = jobResult_.get_future();
      state_ = LoaderState::Posted;
    }
    wake_.notify_all();
    return done.get();
  });
}

void WicLoader::ThreadMain() {
  // Its result does not matter: the factory's creation tells.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComPtr<IWICImagingFactory2> factory;
  const HRESULT made = Caught([&] { return makeFactory_(factory.GetAddressOf()); });
  {
    std::unique_lock hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return state_ != LoaderState::Idle; });
      if (state_ == LoaderState::Stopping) break;
      RunSlot(factory.Get(), made);
      state_ = LoaderState::Idle;
      wake_.notify_all();
    }
    factory = nullptr;
  }
  CoUninitialize();
}

void WicLoader::RunSlot(IWICImagingFactory2* factory, HRESULT factoryResult) {
  // Without a factory nothing can be decoded; every job says why.
  if (FAILED(factoryResult) || !factory) {
    jobResult_.set_value(REPORT_FAILURE(FAILED(factoryResult) ? factoryResult : E_UNEXPECTED));
    return;
  }
  jobResult_.set_value(Caught([&] { return job_(factory); }));
}

HRESULT WicLoader::DecodeJob(IWICImagingFactory2* factory, const std::u16string& path, ImageDecodeTask& task) {
  ComPtr<IWICBitmapDecoder> decoder;
  const HRESULT opened = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                            WICDecodeMetadataCacheOnLoad, decoder.GetAddressOf());
  if (FAILED(opened)) return REPORT_FAILURE(opened);
  task.Run(factory, decoder.Get());
  return S_OK;
}
