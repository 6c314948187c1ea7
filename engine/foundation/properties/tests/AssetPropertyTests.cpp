// The model and texture readers load through the render system of the
// process's graphics system.
#include <gtest/gtest.h>
#include <cstddef>
#include <functional>
#include <string>
#include "RenderingTest/TestRenderSystem.h"
#include "foundation/Exception.h"
#include "foundation/properties/AssetPropertyReaders.h"
#include "InstalledRenderSystem.h"
#include "EngineTestSupport.h"

using Serialization::Value;

namespace {

// Stands in for a component; the table below writes into it by byte offset.
struct Drawn {
  ComPtr<Rendering::IModel> model;
  ComPtr<Rendering::ITexture2D> texture;
};

// The table is built on the first call and shared by the tests; an empty property map marks it as
// not yet built.
const PropertyTypeRegistry& DrawnRecord() {
  static PropertyTypeRegistry record;
  if (record.properties.empty()) {
    RegisterPropertyType<ComPtr<Rendering::IModel>>("ComPtr<IModel>", sizeof(ComPtr<Rendering::IModel>));
    RegisterPropertyType<ComPtr<Rendering::ITexture2D>>("ComPtr<ITexture2D>", sizeof(ComPtr<Rendering::ITexture2D>));
    // This text ends up in the exception message, whereas the texture's text below is a URI that
    // gets loaded.
    PropertyTypeRegistry::AddProperty<ComPtr<Rendering::IModel>>(
        record, "Model", offsetof(Drawn, model), MakePropertyText("The Model component requires a Model property"));
    PropertyTypeRegistry::AddProperty<ComPtr<Rendering::ITexture2D>>(
        record, "Texture", offsetof(Drawn, texture), MakePropertyText("assets:/Textures/Misc/Default.png"));
  }
  return record;
}

// A null model or a nil texture leaves that member out of the object, which is how the tests ask
// for the missing-member path.
Value Data(const char* model, const Value& texture = Value()) {
  Value object = Value::NewObject();
  if (model) object.AsObject().Set("Model", Value::FromString(model));
  if (!texture.IsNil()) object.AsObject().Set("Texture", texture);
  return object;
}

void Read(const Value& source, Drawn& drawn) {
  const PropertyTarget target{&DrawnRecord(), &drawn};
  PropertyTypeRegistry::ReadProperties(DrawnRecord(), source, &target);
}

// Covers the successful path: given URIs reach the render system unchanged, repeated URIs share
// one object, and the default texture steps in for absent or non-string text.
TEST(AssetProperties, ModelsAndTexturesLoadFromTheirText) {
  RenderingTest::TestRenderSystem renderSystem;
  {
    // Declared before the Drawn objects, so they release their models and textures while the
    // render system is still installed. The inner scope ends before the reference check at the
    // bottom.
    InstalledRenderSystem graphics(&renderSystem);
    Drawn first, second;
    Read(Data("assets:/Models/Crate.bin", Value::FromString("assets:/Textures/Crate.png")), first);
    Read(Data("assets:/Models/Crate.bin"), second);
    ASSERT_TRUE(first.model);
    ASSERT_TRUE(first.texture);
    EXPECT_EQ(first.model.Get(), second.model.Get()) << "one object per URI while in use";
    auto* model = dynamic_cast<RenderingTest::TestStaticModel*>(first.model.Get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->Uri(), "assets:/Models/Crate.bin");
    auto* texture = dynamic_cast<RenderingTest::TestTexture*>(first.texture.Get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Uri(), "assets:/Textures/Crate.png");
    // Without (or with a non-string) texture member the default text loads.
    auto* fallback = dynamic_cast<RenderingTest::TestTexture*>(second.texture.Get());
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->Uri(), "assets:/Textures/Misc/Default.png");
    Drawn third;
    // The number 3 is not text, so the default URI is loaded again and yields the object that
    // second still holds.
    Read(Data("assets:/Models/Crate.bin", Value::FromInt64(3)), third);
    EXPECT_EQ(third.texture.Get(), second.texture.Get());
  }
  EXPECT_TRUE(renderSystem.ReferenceProblems().empty()) << "assets and the render system were released";
}

// An absent model and one of the wrong kind must give the same message, taken from the default
// block.
TEST(AssetProperties, AMissingModelNamesTheComponent) {
  RenderingTest::TestRenderSystem renderSystem;
  InstalledRenderSystem graphics(&renderSystem);
  Drawn drawn;
  EXPECT_EQ(MessageOf([&] { Read(Data(nullptr), drawn); }),
            "Expect<String>: The Model component requires a Model property");
  Value notText = Value::NewObject();
  notText.AsObject().Set("Model", Value::FromInt64(1));
  EXPECT_EQ(MessageOf([&] { Read(notText, drawn); }), "Expect<String>: The Model component requires a Model property");
  // The exception came before the assignment, so the pointer is still empty.
  EXPECT_FALSE(drawn.model);
}

// Checks three failures in turn: loading a model, creating an asset, and loading a texture. Model
// errors arrive as a bare HRESULTException, while texture errors are wrapped.
TEST(AssetProperties, RenderSystemFailuresThrowAndKeepTheMember) {
  RenderingTest::TestRenderSystem renderSystem;
  InstalledRenderSystem graphics(&renderSystem);
  Drawn drawn;
  Read(Data("assets:/Models/Good.bin"), drawn);
  // A raw pointer for comparison; drawn.model holds the reference that keeps the object alive.
  Rendering::IModel* const kept = drawn.model.Get();

  renderSystem.SetLoadResult("assets:/Models/Broken.bin", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  try {
    Read(Data("assets:/Models/Broken.bin"), drawn);
    FAIL() << "no exception";
  } catch (const HRESULTException& e) {
    EXPECT_EQ(e.Result(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  }
  EXPECT_EQ(drawn.model.Get(), kept);

  try {
    Read(Data("not a uri"), drawn);  // CreateAsset refuses text without a scheme
    FAIL() << "no exception";
  } catch (const HRESULTException& e) {
    EXPECT_EQ(e.Result(), E_INVALIDARG);
  }
  // "Model" sorts before "Texture", so the model loads normally and the failure hits the default
  // texture.
  renderSystem.FailNext("LoadTexture", E_OUTOFMEMORY);
  try {
    Read(Data("assets:/Models/Good.bin"), drawn);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // A texture's failure names its URI, with the HRESULT beneath.
    EXPECT_STREQ(e.what(), "Failed to load assets:/Textures/Misc/Default.png");
    auto* inner = dynamic_cast<HRESULTException*>(e.Inner());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Result(), E_OUTOFMEMORY);
  }
  // Here the model was assigned again before the texture failed, but the same URI gives the same
  // object while it is in use, so the pointer is unchanged.
  EXPECT_EQ(drawn.model.Get(), kept);
}

// With no InstalledRenderSystem in scope the lookup fails. The model is read first, so its message
// arrives without the "Failed to load" wrapper a texture would add.
TEST(AssetProperties, NoRenderSystemIsAClearError) {
  Drawn drawn;
  EXPECT_EQ(MessageOf([&] { Read(Data("assets:/Models/Crate.bin"), drawn); }),
            "There is no render system to load assets:/Models/Crate.bin with");
}

}  // namespace
