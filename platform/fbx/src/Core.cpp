#include "fbx/FbxCore.h"
#include "fbx/FbxObject.h"

const char* FbxStringList::GetStringAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<size_t>(index)].Buffer();
}

int FbxStringList::Add(const char* text) {
  items_.emplace_back(text);
  return GetCount() - 1;
}

void FbxStatus::SetCode(EStatusCode code, const char* message) {
  code_ = code;
  message_ = message ? message : "";
}

void FbxStatus::Clear() {
  code_ = eSuccess;
  message_.clear();
}

bool FbxClassId::Is(const FbxClassId& other) const {
  for (const FbxClassId* id = this; id; id = id->parent_) {
    if (id == &other) return true;
  }
  return false;
}

bool FbxCriteria::Matches(const FbxObject* object) const { return object && object->GetRuntimeClassId().Is(*classId_); }
