#pragma once
// The tree a reader is building: its root table and the tables and
// arrays still open, innermost last.
#include <memory>
#include <string>
#include <vector>
#include "Values.h"

namespace pellith {

class OpenTree {
 public:
  OpenTree() : root_(Make(PellithTableKind)) { open_.push_back(root_.get()); }

  bool Done() const noexcept { return open_.empty(); }
  bool InTable() const noexcept { return open_.back()->kind == PellithTableKind; }
  // Whether a table or array may open within the nesting limit.
  bool CanOpen() const noexcept { return open_.size() < pellithMaxDepth; }

  // Adds value to the innermost table under key, or to the innermost array;
  // a table or array added is the innermost one next.
  void Add(std::string&& key, std::unique_ptr<PellithValue> value) {
    PellithValue* raw = value.get();
    if (InTable()) {
      open_.back()->table.Append(std::move(key), std::move(value));
    } else {
      open_.back()->array.Push(std::move(value));
    }
    if (raw->kind == PellithTableKind || raw->kind == PellithArrayKind) open_.push_back(raw);
  }

  // Closes the innermost table or array.
  void Close() {
    if (InTable()) open_.back()->table.Finish();
    open_.pop_back();
  }

  // The root table, once all is closed.
  std::unique_ptr<PellithTable> Take() { return std::make_unique<PellithTable>(std::move(root_->table)); }

 private:
  std::unique_ptr<PellithValue> root_;
  std::vector<PellithValue*> open_;
};

}  // namespace pellith
