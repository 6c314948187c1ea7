#pragma once
// Strings, status, class identifiers and object criteria of the FBX stand-in.
#include <cstdint>
#include <string>
#include <vector>

#define FBXSDK_DLL __attribute__((visibility("default")))

using FbxLongLong = long long;
using FbxUInt64 = unsigned long long;

class FbxObject;

// UTF-8 text.
class FBXSDK_DLL FbxString {
 public:
  FbxString() = default;
  FbxString(const char* text) : text_(text ? text : "") {}
  FbxString(const std::string& text) : text_(text) {}

  const char* Buffer() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }
  size_t GetLen() const { return text_.size(); }
  size_t Size() const { return text_.size(); }
  bool IsEmpty() const { return text_.empty(); }
  bool operator==(const FbxString& other) const { return text_ == other.text_; }
  bool operator!=(const FbxString& other) const { return text_ != other.text_; }
  const std::string& String() const { return text_; }

 private:
  std::string text_;
};

class FBXSDK_DLL FbxStringList {
 public:
  int GetCount() const { return static_cast<int>(items_.size()); }
  // Null when the index is out of range.
  const char* GetStringAt(int index) const;
  FbxString& operator[](int index) { return items_.at(static_cast<size_t>(index)); }
  int Add(const char* text);
  void Clear() { items_.clear(); }

 private:
  std::vector<FbxString> items_;
};

class FBXSDK_DLL FbxStatus {
 public:
  enum EStatusCode {
    eSuccess = 0,
    eFailure,
    eInsufficientMemory,
    eInvalidParameter,
    eIndexOutOfRange,
    ePasswordError,
    eInvalidFileVersion,
    eInvalidFile,
    eSceneCheckFail
  };

  EStatusCode GetCode() const { return code_; }
  bool Error() const { return code_ != eSuccess; }
  const char* GetErrorString() const { return code_ == eSuccess ? "Success" : message_.c_str(); }
  void SetCode(EStatusCode code, const char* message = nullptr);
  void Clear();

 private:
  EStatusCode code_ = eSuccess;
  std::string message_;
};

// The run-time class of an object: a name and the class it derives from.
class FBXSDK_DLL FbxClassId {
 public:
  FbxClassId(const char* name, const FbxClassId* parent) : name_(name), parent_(parent) {}
  const char* GetName() const { return name_; }
  const FbxClassId* GetParent() const { return parent_; }
  // True for this class and every class derived from it.
  bool Is(const FbxClassId& other) const;
  bool operator==(const FbxClassId& other) const { return this == &other; }

 private:
  const char* name_;
  const FbxClassId* parent_;
};

// Selects source objects by their class (derived classes included).
class FBXSDK_DLL FbxCriteria {
 public:
  static FbxCriteria ObjectType(const FbxClassId& classId) { return FbxCriteria(&classId); }
  bool Matches(const FbxObject* object) const;

 private:
  explicit FbxCriteria(const FbxClassId* classId) : classId_(classId) {}
  const FbxClassId* classId_;
};

// Declares the run-time class members of an object class.
#define FBXSDK_OBJECT_CLASS(Class)                                                \
 public:                                                                          \
  static const FbxClassId ClassId;                                                \
  const FbxClassId& GetRuntimeClassId() const override { return Class::ClassId; } \
                                                                                  \
 private:
