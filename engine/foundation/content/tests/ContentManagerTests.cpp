#include <gtest/gtest.h>
#include <sys/stat.h>
#include "ContentTestSupport.h"
#include "ImplRefcounting.h"
#include "win32/Bstr.h"

extern "C" HRESULT CreateContentManager(REFIID riid, void** out);

namespace {

using namespace ContentTest;
using Content::IContent;
using Content::IContentFactory;
using Content::IContentManager;
using Content::IContentNamedSet;

// A child whose payload cannot be written: the failure comes after the file
// has been opened, in the middle of the save.
class FailingContent final : public ImplRefcounting<IContent> {
 public:
  // Clears the result before looking at the id, so a refused query leaves null behind. On success
  // the caller receives its own reference, which it has to release.
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != uuid_of<IUnknown>() && riid != uuid_of<IContent>()) return E_NOINTERFACE;
    *out = static_cast<IContent*>(this);
    AddRef();
    return S_OK;
  }
  // Reports the binary-data id although no factory made this object, so a set can hold it as an
  // ordinary kind and the failure is put off until the payload is written.
  HRESULT GetTypeId(GUID* out) override {
    *out = uuid_of<Content::IContentBinaryData>();
    return S_OK;
  }
  HRESULT GetTypeName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetManager(IContentManager**) override { return E_NOTIMPL; }
  HRESULT GetFactory(IContentFactory**) override { return E_NOTIMPL; }
  HRESULT GetSerializedSize(UINT64* out) override {
    *out = 4096;
    return S_OK;
  }
  // Ignores the size it is passed and fills 4096 bytes, the figure GetSerializedSize reports, so
  // dest must hold at least that many. The buffer is dirtied before the error is returned, like a
  // writer that stops partway.
  HRESULT Serialize(UINT64, void* dest) override {
    std::memset(dest, 0xEE, 4096);
    return E_ABORT;
  }
};

// Counts SetManager calls; registers under the named-set id.
class CountingFactory final : public ImplRefcounting<IContentFactory> {
 public:
  // Refuses every id, so RegisterFactory has to work with the pointer it is given and cannot
  // depend on a query succeeding.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // Counts before testing the argument, so a call with null would show up in the counter too.
  HRESULT SetManager(IContentManager* manager) override {
    ++setManagerCalls;
    return manager ? S_OK : E_INVALIDARG;
  }
  HRESULT GetTypeId(GUID* out) override {
    *out = uuid_of<IContentNamedSet>();
    return S_OK;
  }
  HRESULT Create(REFIID, void**) override { return E_NOTIMPL; }
  HRESULT CreateFromData(UINT64, const void*, REFIID, void**) override { return E_NOTIMPL; }
  int setManagerCalls = 0;
};

TEST(ContentManager, CreateAnswersOnlyItsInterfaces) {
  struct Case {
    GUID iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {uuid_of<IUnknown>(), S_OK},
      {uuid_of<IContentManager>(), S_OK},
      {uuid_of<IContentFactory>(), E_NOINTERFACE},
      {uuid_of<IContentNamedSet>(), E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    // Starts as a non-null dummy, so finding null after a refused id proves that the call cleared
    // it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateContentManager(c.iid, &out), c.expected) << GuidToString(c.iid);
    if (c.expected == S_OK) {
      ASSERT_NE(out, nullptr);
      // A count of zero after one Release shows that creation handed out exactly one reference,
      // and that nothing the manager set up for itself keeps a counted reference back to it.
      EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u);
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  EXPECT_EQ(CreateContentManager(uuid_of<IContentManager>(), nullptr), E_POINTER);
}

TEST(ContentManager, RegistersTheDefaultKinds) {
  ScopedManager manager;
  const GUID kinds[] = {uuid_of<IContentNamedSet>(),
                        uuid_of<Content::IContentArray>(),
                        uuid_of<Content::IContentSkeletonData>(),
                        uuid_of<Content::IContentVertexData>(),
                        uuid_of<Content::IContentTextureData>(),
                        uuid_of<Content::IContentBinaryData>(),
                        uuid_of<Content::IContentSerializedData>(),
                        uuid_of<Content::IContentAnimationData>(),
                        uuid_of<Content::IContentVertexBoneData>()};
  for (const GUID& kind : kinds) {
    ComPtr<IContentFactory> factory;
    ASSERT_EQ(manager->GetFactory(kind, factory.GetAddressOf()), S_OK) << GuidToString(kind);
    GUID typeId{};
    EXPECT_EQ(factory->GetTypeId(&typeId), S_OK);
    EXPECT_EQ(typeId, kind);
    // The object a factory makes reports the factory's kind and its makers.
    ComPtr<IContent> object;
    ASSERT_EQ(factory->Create(uuid_of<IContent>(), reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
    EXPECT_EQ(object->GetTypeId(&typeId), S_OK);
    EXPECT_EQ(typeId, kind);
    ComPtr<IContentManager> owner;
    ComPtr<IContentFactory> maker;
    EXPECT_EQ(object->GetManager(owner.GetAddressOf()), S_OK);
    EXPECT_EQ(object->GetFactory(maker.GetAddressOf()), S_OK);
    // Both pointers must be the very same objects, not equivalents: the factory passes on the
    // manager it was registered with, and names itself as the maker.
    EXPECT_EQ(owner.Get(), manager.Get());
    EXPECT_EQ(maker.Get(), factory.Get());
  }
  ComPtr<IContentFactory> factory;
  // An id with no registered factory gives E_NOT_FOUND and a null pointer, while a null output
  // argument is reported separately as E_POINTER.
  EXPECT_EQ(manager->GetFactory(MakeGuid("20150908-1602-1337-A5DF-000000000099"), factory.GetAddressOf()), E_NOT_FOUND);
  EXPECT_EQ(factory.Get(), nullptr);
  EXPECT_EQ(manager->GetFactory(uuid_of<IContentNamedSet>(), nullptr), E_POINTER);
}

TEST(ContentManager, ObjectsAnswerTheirOwnAndTheBaseInterfaces) {
  ScopedManager manager;
  auto set = NewContent<IContentNamedSet>(manager.Get());
  void* out = nullptr;
  EXPECT_EQ(set->QueryInterface(uuid_of<IUnknown>(), &out), S_OK);
  // A successful query adds a reference held through the raw pointer, so it is given back before
  // the variable is used again.
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(set->QueryInterface(uuid_of<IContent>(), &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(set->QueryInterface(uuid_of<Content::IContentArray>(), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(set->QueryInterface(uuid_of<IContent>(), nullptr), E_POINTER);
}

TEST(ContentManager, TypeNamesSpellTheInterface) {
  ScopedManager manager;
  struct Case {
    GUID kind;
    std::u16string name;
  };
  const Case cases[] = {
      {uuid_of<IContentNamedSet>(), u"struct Content::IContentNamedSet"},
      {uuid_of<Content::IContentArray>(), u"struct Content::IContentArray"},
      {uuid_of<Content::IContentSkeletonData>(), u"struct Content::IContentSkeletonData"},
      {uuid_of<Content::IContentVertexData>(), u"struct Content::IContentVertexData"},
      {uuid_of<Content::IContentTextureData>(), u"struct Content::IContentTextureData"},
      {uuid_of<Content::IContentBinaryData>(), u"struct Content::IContentBinaryData"},
      {uuid_of<Content::IContentSerializedData>(), u"struct Content::IContentSerializedData"},
      {uuid_of<Content::IContentAnimationData>(), u"struct Content::IContentAnimationData"},
      {uuid_of<Content::IContentVertexBoneData>(), u"struct Content::IContentVertexBoneData"},
  };
  for (const Case& c : cases) {
    ComPtr<IContentFactory> factory;
    ASSERT_EQ(manager->GetFactory(c.kind, factory.GetAddressOf()), S_OK);
    ComPtr<IContent> object;
    ASSERT_EQ(factory->Create(uuid_of<IContent>(), reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(object->GetTypeName(&name), S_OK);
    // The length comes from the BSTR itself instead of a search for a terminator. The string
    // belongs to the caller, hence the SysFreeString that follows.
    EXPECT_EQ(std::u16string(name, SysStringLen(name)), c.name);
    SysFreeString(name);
    EXPECT_EQ(object->GetTypeName(nullptr), E_POINTER);
  }
}

TEST(ContentManager, SecondFactoryForAKindIsRefused) {
  ScopedManager manager;
  ComPtr<IContentFactory> before;
  ASSERT_EQ(manager->GetFactory(uuid_of<IContentNamedSet>(), before.GetAddressOf()), S_OK);
  ComPtr<CountingFactory> second(new CountingFactory());
  EXPECT_EQ(manager->RegisterFactory(second.Get()), S_FALSE);
  // The newcomer is told about the manager even though it is then turned away. S_FALSE counts as
  // success under SUCCEEDED, so a caller that cares about the refusal must compare the code
  // itself.
  EXPECT_EQ(second->setManagerCalls, 1);
  ComPtr<IContentFactory> after;
  ASSERT_EQ(manager->GetFactory(uuid_of<IContentNamedSet>(), after.GetAddressOf()), S_OK);
  EXPECT_EQ(after.Get(), before.Get());
  EXPECT_EQ(manager->RegisterFactory(nullptr), E_INVALIDARG);
  EXPECT_EQ(before->SetManager(nullptr), E_INVALIDARG);
}

TEST(ContentManager, FactoryOutlivingItsManagerRefusesToCreate) {
  // The factory pointer is declared outside the inner block so that it survives the manager.
  // Creating through it must then fail with E_NOT_VALID_STATE instead of reaching for a manager
  // that is gone.
  ComPtr<IContentFactory> factory;
  {
    ScopedManager manager;
    ASSERT_EQ(manager->GetFactory(uuid_of<Content::IContentBinaryData>(), factory.GetAddressOf()), S_OK);
  }
  ComPtr<IContent> object;
  EXPECT_EQ(factory->Create(uuid_of<IContent>(), reinterpret_cast<void**>(object.GetAddressOf())), E_NOT_VALID_STATE);
  EXPECT_EQ(object.Get(), nullptr);
}

TEST(ContentManager, FailedQueryOnCreateFreesTheObject) {
  ScopedManager manager;
  ComPtr<IContentFactory> factory;
  ASSERT_EQ(manager->GetFactory(uuid_of<Content::IContentArray>(), factory.GetAddressOf()), S_OK);
  void* out = reinterpret_cast<void*>(1);
  // The array factory is asked for a named-set interface, which its objects do not answer, so
  // Create has to fail after choosing the right kind and still null the output.
  EXPECT_EQ(factory->Create(uuid_of<IContentNamedSet>(), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->Create(uuid_of<IContent>(), nullptr), E_POINTER);
}

using ContentManagerFiles = ContentFileTest;

TEST_F(ContentManagerFiles, NullPathOrMissingFileStartsAnEmptyRoot) {
  ScopedManager manager;
  ComPtr<IContentNamedSet> root;
  // A new manager has no root until the first Load, even though its factories are already
  // registered.
  EXPECT_EQ(manager->GetRoot(root.GetAddressOf()), E_NOT_VALID_STATE);
  EXPECT_EQ(manager->GetRoot(nullptr), E_POINTER);
  // The empty string is turned into a null path below, so one loop covers both ways of starting
  // without a file. The count begins at 99 to show that GetCount really writes its zero.
  for (const std::u16string& path : {std::u16string(), Wide(File("missing.content"))}) {
    ASSERT_EQ(manager->Load(path.empty() ? nullptr : path.c_str()), S_OK);
    root = Root(manager.Get());
    ASSERT_TRUE(root);
    UINT32 count = 99;
    EXPECT_EQ(root->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(ContentManagerFiles, EmptyRootIsFourZeroBytes) {
  ScopedManager manager;
  EXPECT_EQ(manager->Save(Wide(File("x")).c_str()), E_NOT_VALID_STATE);
  ASSERT_EQ(manager->Load(nullptr), S_OK);
  EXPECT_EQ(manager->Save(nullptr), E_INVALIDARG);
  // The four bytes are the 32-bit entry count, zero here, with no entries after it. Reading the
  // same bytes back gives an empty root again.
  EXPECT_EQ(SaveBytes(manager.Get()), (Bytes{0, 0, 0, 0}));
  ASSERT_EQ(LoadBytes(manager.Get(), Bytes{0, 0, 0, 0}), S_OK);
  UINT32 count = 99;
  EXPECT_EQ(Root(manager.Get())->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(ContentManagerFiles, UnreadableFilesFailAndLeaveNoRoot) {
  ScopedManager manager;
  struct Case {
    const char* what;
    std::filesystem::path path;
    HRESULT expected;
  };
  WriteFile(File("empty.content"), {});
  std::filesystem::create_directory(File("folder"));
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here, so
  // this case also requires Load to come back at all.
  ASSERT_EQ(mkfifo(File("pipe").c_str(), 0600), 0);
  const Case cases[] = {
      {"empty file", File("empty.content"), MakeHResult(0x800703EEu)},
      {"a directory", File("folder"), E_ACCESSDENIED},
      {"a pipe with no writer", File("pipe"), MakeHResult(0x800703EEu)},
  };
  for (const Case& c : cases) {
    // Puts a valid root in place first. Its absence after the next call then proves that the
    // failing Load removed it, not that there was never one.
    ASSERT_EQ(manager->Load(nullptr), S_OK);
    EXPECT_EQ(manager->Load(Wide(c.path).c_str()), c.expected) << c.what;
    ComPtr<IContentNamedSet> root;
    EXPECT_EQ(manager->GetRoot(root.GetAddressOf()), E_NOT_VALID_STATE) << c.what;
  }
}

TEST_F(ContentManagerFiles, FailedSaveLeavesTheOldFileIntact) {
  ScopedManager manager;
  const auto path = File("model.content");
  // These bytes are never loaded, just compared after the failed save, so a single changed or
  // missing byte would be noticed.
  const Bytes old = {1, 0, 0, 0, 0xAB};
  WriteFile(path, old);
  ASSERT_EQ(manager->Load(nullptr), S_OK);
  ComPtr<FailingContent> failing(new FailingContent());
  ASSERT_EQ(SetEntry(Root(manager.Get()).Get(), "Broken", failing.Get()), S_OK);
  // The code returned by the child's Serialize comes out of Save unchanged, through the root set
  // that holds the child.
  EXPECT_EQ(manager->Save(Wide(path).c_str()), E_ABORT);
  EXPECT_EQ(ReadFile(path), old);
  // No temporary file is left behind either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(ContentManagerFiles, SaveIntoAMissingFolderFails) {
  ScopedManager manager;
  ASSERT_EQ(manager->Load(nullptr), S_OK);
  EXPECT_EQ(manager->Save(Wide(File("missing/model.content")).c_str()), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(std::filesystem::exists(File("missing")));
}

TEST_F(ContentManagerFiles, SaveIntoAnUnwritableFolderFails) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  ScopedManager manager;
  const auto path = File("model.content");
  const Bytes old = {0, 0, 0, 0};
  WriteFile(path, old);
  // Mode 0500 keeps read and search rights but forbids creating entries in the folder. The file
  // itself is still writable, so the refusal comes from Save needing to create something beside
  // it.
  ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
  ASSERT_EQ(manager->Load(nullptr), S_OK);
  EXPECT_EQ(manager->Save(Wide(path).c_str()), E_ACCESSDENIED);
  // Write permission is restored before the checks, so the folder can be emptied again even if the
  // comparison fails.
  chmod(dir_.c_str(), 0700);
  EXPECT_EQ(ReadFile(path), old);
}

TEST_F(ContentManagerFiles, SaveReplacesAnExistingFile) {
  ScopedManager manager;
  const auto path = File("model.content");
  // The old file is far longer than the new one. Writing four bytes over its start would leave 996
  // bytes of 0x55 behind, which the comparison would catch.
  WriteFile(path, Bytes(1000, 0x55));
  ASSERT_EQ(manager->Load(nullptr), S_OK);
  ASSERT_EQ(manager->Save(Wide(path).c_str()), S_OK);
  EXPECT_EQ(ReadFile(path), (Bytes{0, 0, 0, 0}));
  // Backslash separators in the path are accepted.
  std::u16string windowsPath = Wide(path);
  for (auto& c : windowsPath) {
    if (c == u'/') c = u'\\';
  }
  EXPECT_EQ(manager->Load(windowsPath.c_str()), S_OK);
}

}  // namespace
