/*
 * Turns a property's text into a loaded model or texture: the URI is read first, then the current
 * render system is looked up, an asset is made from the URI, and the asset is loaded into a local
 * pointer. The member is assigned last, so a failure at any earlier step leaves its old value in
 * place. A model must have its text, while a texture falls back to a default URI.
 */
#include "foundation/properties/AssetPropertyReaders.h"
#include <cstdint>
#include <limits>
#include "Rendering/IAsset.h"
#include "Rendering/IRenderSystem.h"
#include "foundation/Exception.h"
#include "foundation/RenderSystemSource.h"
#include "foundation/ValueQuery.h"
#include "foundation/properties/ValueConverters.h"

namespace {
ComPtr<Rendering::IRenderSystem> RenderSystemFor(const std::string& uri) {
  ComPtr<Rendering::IRenderSystem> renderSystem = CurrentRenderSystem();
  if (!renderSystem) throw Exception("There is no render system to load " + uri + " with");
  return renderSystem;
}

ComPtr<Rendering::IAsset> CreateAsset(Rendering::IRenderSystem& renderSystem, const std::string& uri) {
  // The render system takes a 32-bit length; a longer text would be cut.
  if (uri.size() > std::numeric_limits<UINT32>::max()) throw HRESULTException(E_NOT_VALID_STATE);
  ComPtr<Rendering::IAsset> asset;
  ThrowIfFailed(renderSystem.CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), asset.GetAddressOf()));
  return asset;
}
}  // namespace

void PropertyTypeReader<ComPtr<Rendering::IModel>>::Read(const Serialization::Value& source, const char* name,
                                                         const PropertyTarget* target,
                                                         const PropertyDefault& defaultValue) {
  // For models the default block is failure text, not a URI, so it is never loaded.
  const std::string context = PropertyDefaultOr<std::string>(defaultValue);
  const std::string uri = ExpectString(ValueQuery(source).Child(name), context).Get();
  // Runs after the text check, so a missing member is reported before a missing render system.
  const ComPtr<Rendering::IRenderSystem> renderSystem = RenderSystemFor(uri);
  const ComPtr<Rendering::IAsset> asset = CreateAsset(*renderSystem.Get(), uri);
  ComPtr<Rendering::IModel> model;
  ThrowIfFailed(renderSystem->LoadModel(asset.Get(), model.GetAddressOf()));
  *static_cast<ComPtr<Rendering::IModel>*>(target->address) = std::move(model);
}

void PropertyTypeReader<ComPtr<Rendering::ITexture2D>>::Read(const Serialization::Value& source, const char* name,
                                                             const PropertyTarget* target,
                                                             const PropertyDefault& defaultValue) {
  // Kept in a named local because its c_str() is passed on below.
  const std::string fallback = PropertyDefaultOr<std::string>(defaultValue);
  const std::string uri = ValueQuery(source).Child(name).GetStringOr(fallback.c_str()).Get();
  ComPtr<Rendering::ITexture2D> texture;
  // The lookup of the render system is inside the try too, so its absence also surfaces as "Failed
  // to load" with the cause beneath.
  try {
    const ComPtr<Rendering::IRenderSystem> renderSystem = RenderSystemFor(uri);
    const ComPtr<Rendering::IAsset> asset = CreateAsset(*renderSystem.Get(), uri);
    ThrowIfFailed(renderSystem->LoadTexture(asset.Get(), texture.GetAddressOf()));
  } catch (const Exception& e) {
    // The URI in the message, the cause (an HRESULTException) beneath it.
    throw Exception("Failed to load " + uri, e.Share());
  }
  *static_cast<ComPtr<Rendering::ITexture2D>*>(target->address) = std::move(texture);
}
