/*
 * Backs the exported calls that build, read, change, parse and serialize trees of typed values,
 * and supplies the memory those trees live in. Make creates a node in the calling thread's block;
 * the node belongs to the caller until a table member or array item takes it over. The exported
 * functions check for null and wrong kinds, then work on PellithTable and PellithArray, while
 * Guard and ParseWith turn exceptions into a failed result or an error value. JSON and BSON are
 * written into a Bytes buffer, which must come back through Bytes::Free so that the thread can
 * reuse it.
 */
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include "Values.h"

using namespace pellith;

// kind picks the union member to construct, and as kind is const, the destructor's switch finds
// the same one. A kind whose member has a constructor needs a case in both switches. The rest
// start as integer 0; CreateFloat and CreateBoolean then assign their own member.
PellithValue::PellithValue(std::uint32_t valueKind) noexcept : kind(valueKind) {
  switch (kind) {
    case PellithString:
    case PellithDatetime:
      new (&text) std::string();
      break;
    case PellithTableKind:
      new (&table) PellithTable();
      break;
    case PellithArrayKind:
      new (&array) PellithArray();
      break;
    default:
      integer = 0;
      break;
  }
}

// A union does not destroy its live member, so that is done by hand. For a table or array this
// deletes the nodes it owns, whose destructors do the same in turn, so the call depth follows the
// nesting of the tree.
PellithValue::~PellithValue() {
  switch (kind) {
    case PellithString:
    case PellithDatetime:
      text.~basic_string();
      break;
    case PellithTableKind:
      table.~PellithTable();
      break;
    case PellithArrayKind:
      array.~PellithArray();
      break;
    default:
      break;
  }
}

namespace {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kReuseMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kReuseMemory = false;
#else
constexpr bool kReuseMemory = true;
#endif
#else
constexpr bool kReuseMemory = true;
#endif

// A document's tree is made, read and freed whole, node by node. So that
// this reads memory in order, and the next tree reuses memory still in the
// cache, a thread takes its nodes one after another from a block of its own
// and starts the block over once every node in it is freed. Any thread may
// free a node; a block goes back to the heap when its thread has moved on
// and its last node is freed. Sanitizer builds must see every allocation.
constexpr std::size_t kBlockSize = std::size_t{1} << 16;
constexpr std::size_t kNodeSize = sizeof(PellithValue);

// Stands for the filling thread's hold on its block, so that frees alone
// never bring the count to zero while the block is being filled.
constexpr std::int64_t kHeld = std::int64_t{1} << 62;

// Sits at the start of its block with the nodes packed behind it. The alignment pads its size to a
// multiple of 64, so the first node is aligned too.
struct alignas(64) NodeBlock {
  // kHeld while filled, less one per freed node; when the thread moves on
  // it takes kHeld back and adds the nodes it handed out.
  std::atomic<std::int64_t> count{kHeld};
  std::int64_t handed = 0;  // read and written by the filling thread only
  char* next;
  char* const end;

  NodeBlock() : next(Start()), end(reinterpret_cast<char*>(this) + kBlockSize) {}
  char* Start() { return reinterpret_cast<char*>(this) + sizeof(NodeBlock); }
  // Works because a block's address is a multiple of its size, 65536: clearing the low 16 bits of
  // a node's address gives the header. A node at 0x52340 lies in the block at 0x50000.
  static NodeBlock* Of(void* node) {
    return reinterpret_cast<NodeBlock*>(reinterpret_cast<std::uintptr_t>(node) & ~(kBlockSize - 1));
  }
};
// operator new takes a node from a fresh block without checking for room, so at least one must
// fit.
static_assert(sizeof(NodeBlock) + kNodeSize <= kBlockSize);

void FreeBlock(NodeBlock* block) noexcept {
  // The header was built by placement new in memory from aligned_alloc, so it is destroyed by hand
  // and the memory goes back through free, not delete.
  block->~NodeBlock();
  std::free(block);
}

NodeBlock* NewBlock() {
  // NodeBlock::Of depends on the alignment being equal to the size.
  void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
  if (!memory) throw std::bad_alloc();
  return new (memory) NodeBlock();
}

// The thread lets go of a block: it is freed now if no node is left in it,
// else by the free of its last node.
void LetGo(NodeBlock* block) noexcept {
  // With 3 nodes handed out and 2 freed, count is kHeld - 2; adding 3 - kHeld leaves 1, which the
  // last free takes to 0. fetch_add returns the old count, hence the sum repeated after it. As the
  // change is one atomic step, a single thread sees zero and frees the block.
  if (block->count.fetch_add(block->handed - kHeld, std::memory_order_acq_rel) + block->handed - kHeld == 0) {
    FreeBlock(block);
  }
}

// A written buffer's capacity is kept in front of its bytes, so that a
// freed buffer can be written into again.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// data must point just past a header that Grow wrote. The header is as long as the strictest
// fundamental alignment, so the bytes behind it stay aligned as malloc gave them.
std::size_t& CapacityOf(char* data) noexcept { return *reinterpret_cast<std::size_t*>(data - kHeader); }

void FreeBuffer(char* data) noexcept {
  if (data) std::free(data - kHeader);
}

// What a thread keeps: the block it fills with nodes, and the largest
// written buffer it freed (up to kSpareMost bytes) for the next document it
// writes, whose pages are mapped and likely in the cache. Trivially
// destructible, so allocations and frees during the thread's exit can still
// read it.
constexpr std::size_t kSpareMost = std::size_t{16} << 20;

struct Kept {
  NodeBlock* block;
  char* spare;
  bool closed;
};
thread_local Kept kept{nullptr, nullptr, false};

struct KeptRelease {
  ~KeptRelease() {
    // Set first, so that nodes and buffers handled later in the thread's exit are not kept: this
    // destructor will not run again to release them.
    kept.closed = true;
    if (kept.block) LetGo(kept.block);
    kept.block = nullptr;
    FreeBuffer(kept.spare);
    kept.spare = nullptr;
  }
};
thread_local KeptRelease keptRelease;

// Compares against a view, so a lookup needs no std::string built from the key.
bool KeyBefore(const PellithMember& member, std::string_view key) { return std::string_view(member.key) < key; }

bool SameKey(const PellithMember& a, const PellithMember& b) { return a.key == b.key; }
}  // namespace

void* PellithValue::operator new(std::size_t size) {
  // operator delete makes the same test. The two must agree, or memory would go back to the wrong
  // allocator.
  if (!kReuseMemory || size != kNodeSize) return ::operator new(size);
  NodeBlock* block = kept.block;
  // Each free takes one off count, so after 5 nodes handed out and 5 freed it reads kHeld - 5. The
  // acquire load pairs with the release in operator delete: what other threads did to those nodes
  // is finished before their memory is written again.
  if (block && block->count.load(std::memory_order_acquire) == kHeld - block->handed) {
    // Every node it handed out is freed, so no other thread touches it.
    block->count.store(kHeld, std::memory_order_relaxed);
    block->next = block->Start();
    block->handed = 0;
  }
  if (!block || block->end - block->next < static_cast<std::ptrdiff_t>(kNodeSize)) {
    // Allocated before the old block is let go, so that if this throws, kept.block still points to
    // a block the thread holds.
    NodeBlock* fresh = NewBlock();
    if (block) LetGo(block);
    kept.block = block = fresh;
    if (kept.closed) {
      // The thread is ending: the block serves this one node.
      kept.block = nullptr;
      // With one node handed out, LetGo leaves the count at 1, so the block outlives the call and
      // goes when that node is freed.
      block->handed = 1;
      LetGo(block);
      return block->Start();
    }
    static_cast<void>(&keptRelease);  // made with the thread's first block, to run at its end
  }
  void* node = block->next;
  block->next += kNodeSize;
  ++block->handed;
  return node;
}

void PellithValue::operator delete(void* node, std::size_t size) noexcept {
  if (!kReuseMemory || size != kNodeSize) return ::operator delete(node);
  NodeBlock* block = NodeBlock::Of(node);
  // An old count of 1 means zero now, which cannot happen until LetGo has taken kHeld back; before
  // that the count stays near kHeld.
  if (block->count.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeBlock(block);
}

// A binary search, so it needs sorted members and cannot be relied on between Append and Finish.
// The table still owns the result, which survives changes to other members because each value is a
// node of its own.
PellithValue* PellithTable::Find(std::string_view key) const {
  const auto it = std::lower_bound(members.begin(), members.end(), key, KeyBefore);
  return it != members.end() && it->key == key ? it->value.get() : nullptr;
}

void PellithTable::Set(std::string key, std::unique_ptr<PellithValue> value) {
  // Keys arriving in ascending order end here after one comparison, with no search and no members
  // to shift.
  if (members.empty() || members.back().key < key) {
    if (members.empty()) members.reserve(kFirstRoom);
    members.push_back({std::move(key), std::move(value)});
    return;
  }
  const auto it = std::lower_bound(members.begin(), members.end(), key, KeyBefore);
  if (it != members.end() && it->key == key) {
    // Frees the old value with all it holds, so pointers to it obtained earlier dangle.
    it->value = std::move(value);
  } else {
    members.insert(it, PellithMember{std::move(key), std::move(value)});
  }
}

bool PellithTable::Remove(std::string_view key) {
  const auto it = std::lower_bound(members.begin(), members.end(), key, KeyBefore);
  if (it == members.end() || it->key != key) return false;
  members.erase(it);
  return true;
}

// Makes no check of order or duplicates; Find, Set and Remove must wait until Finish has run.
void PellithTable::Append(std::string key, std::unique_ptr<PellithValue> value) {
  if (members.empty()) members.reserve(kFirstRoom);
  members.push_back({std::move(key), std::move(value)});
}

void PellithArray::Push(std::unique_ptr<PellithValue> value) {
  if (items.empty()) items.reserve(kFirstRoom);
  items.push_back(std::move(value));
}

void PellithTable::Finish() {
  const auto before = [](const PellithMember& a, const PellithMember& b) { return a.key < b.key; };
  const auto unordered = [](const PellithMember& a, const PellithMember& b) { return !(a.key < b.key); };
  // unordered holds for equal neighbours as well as descending ones, so finding none proves the
  // members sorted and free of duplicates, and the sort is skipped.
  if (std::adjacent_find(members.begin(), members.end(), unordered) == members.end()) return;
  // Must be stable, so that members with one key stay in the order they were added. Adding b=1,
  // a=2, b=3 sorts to a=2, b=1, b=3; the loop then skips b=1 and moves b=3 into its place.
  std::stable_sort(members.begin(), members.end(), before);
  // Of members with one key, the last one added stays.
  auto kept = members.begin();
  // The local kept, which hides the thread's Kept here, marks where the next survivor goes. It
  // falls behind it after the first duplicate.
  for (auto it = members.begin(); it != members.end(); ++it) {
    const auto next = it + 1;
    if (next != members.end() && SameKey(*it, *next)) continue;
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  members.erase(kept, members.end());
}

namespace pellith {
// Takes the length from the first byte, gathers the code point from the payload bits, then checks
// that it suits that length. E2 82 AC gives 0x2, 0x82, then 0x20AC, so the result is 3. ASCII
// bytes give 0 as well, so a caller has to deal with them itself.
std::size_t Utf8SequenceLength(std::string_view text) noexcept {
  if (text.empty()) return 0;
  const auto byte = static_cast<unsigned char>(text[0]);
  std::size_t length;
  std::uint32_t point;
  if ((byte & 0xE0) == 0xC0) {
    length = 2;
    point = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    length = 3;
    point = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0) {
    length = 4;
    point = byte & 0x07;
  } else {
    return 0;
  }
  // Keeps the loop from reading past a sequence cut off by the end of text.
  if (text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // kLeast is indexed by length. C0 80 decodes to 0, below 0x80, and is refused as overlong; F5 80
  // 80 80 decodes to 0x140000, past the last code point.
  if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// Null when the node or the copy of the message cannot be allocated.
PellithValue* ErrorValue(const std::string& message) noexcept {
  try {
    auto v = Make(PellithString);
    v->text = message;
    return v.release();
  } catch (...) {
    return nullptr;
  }
}

// Takes the spare out of kept, so a second Bytes alive on the same thread does not share it.
// Without a spare, data_ stays null until the first Grow.
Bytes::Bytes() noexcept {
  if (kept.spare) {
    data_ = kept.spare;
    capacity_ = CapacityOf(data_);
    kept.spare = nullptr;
  }
}

// The buffer is kept by the thread that frees it, whichever thread wrote it.
void Bytes::Free(char* data) noexcept {
  if (!data) return;
  if (!kReuseMemory || kept.closed || CapacityOf(data) > kSpareMost) {
    FreeBuffer(data);
    return;
  }
  static_cast<void>(&keptRelease);  // made with the thread's first spare, to run at its end
  // The larger buffer wins: with a 4 KiB spare, freeing a 64 KiB buffer releases the spare and
  // keeps the new one, while the reverse leaves the spare alone.
  if (kept.spare && CapacityOf(kept.spare) >= CapacityOf(data)) {
    FreeBuffer(data);
    return;
  }
  FreeBuffer(kept.spare);
  kept.spare = data;
}

void Bytes::Grow(std::size_t n) {
  // Keeps size_ + n + kHeader from wrapping round to a small allocation.
  if (n > SIZE_MAX / 2 - size_ - kHeader) throw std::bad_alloc();
  // Doubling keeps the number of reallocations low. With 250 of 256 bytes used, asking for 10 more
  // gives max(260, 512, 256) = 512.
  const std::size_t capacity = std::max({size_ + n, capacity_ * 2, std::size_t{256}});
  // realloc moves a large buffer by remapping its pages, not by copying them.
  void* grown = std::realloc(data_ ? data_ - kHeader : nullptr, capacity + kHeader);
  // A failed realloc leaves the old buffer intact and data_ still pointing to it, so the
  // destructor can free it.
  if (!grown) throw std::bad_alloc();
  data_ = static_cast<char*>(grown) + kHeader;
  capacity_ = capacity;
  CapacityOf(data_) = capacity;
}

PellithSlice Bytes::Release() {
  // An empty document still gets a buffer, so callers can tell it from the null slice that stands
  // for failure.
  if (!data_) Grow(1);
  const PellithSlice slice{data_, size_};
  data_ = nullptr;
  size_ = capacity_ = 0;
  return slice;
}
}  // namespace pellith

namespace {
// Lets no exception out of an exported function: a throw inside f, such as a failed allocation,
// becomes the failed value. That value has f's return type, so lambdas that return nullptr on some
// path spell their type out.
template <typename F>
auto Guard(F&& f, decltype(f()) failed) noexcept -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    return failed;
  }
}

// Takes ownership of value; null becomes a PellithNull node, so containers hold no null pointers
// through it.
std::unique_ptr<PellithValue> Adopt(PellithValue* value) {
  return value ? std::unique_ptr<PellithValue>(value) : Make(PellithNull);
}

// Shared by the three readers. The caller owns the returned table; on failure the result is null
// and error, if given, receives a value that the caller frees.
template <typename Parse>
PellithTable* ParseWith(Parse parse, const PellithSlice* text, PellithValue** error) noexcept {
  if (error) *error = nullptr;
  try {
    // A null pointer with length 0 counts as an empty document and goes on to the parser; a null
    // pointer with a length is refused.
    if (!text || (!text->data && text->length)) throw std::invalid_argument("no document given");
    return parse(View(text)).release();
  } catch (const std::bad_alloc&) {
    // bad_alloc is also a std::exception, so its handler has to come before the general one.
    if (error) *error = ErrorValue("out of memory while reading the document");
  } catch (const std::exception& e) {
    if (error) *error = ErrorValue(e.what());
  } catch (...) {
    if (error) *error = ErrorValue("unknown failure while reading the document");
  }
  return nullptr;
}
}  // namespace

PELLITH_API std::uint32_t ValueType(const PellithValue* value) { return value ? value->kind : PellithNull; }

// Follows a dotted path: for "server.port" it finds "server", which must be a table, and then
// "port" inside it. A key that itself contains a dot cannot be reached this way, but TableGet
// finds it. A null or empty path looks up the empty key.
PELLITH_API const PellithValue* ValueLookup(const PellithTable* table, const PellithSlice* path) {
  return Guard(
      [&]() -> const PellithValue* {
        std::string_view rest = View(path);
        const PellithValue* found = nullptr;
        while (table) {
          const auto dot = rest.find('.');
          found = table->Find(rest.substr(0, dot));
          if (!found) return nullptr;
          if (dot == std::string_view::npos) return found;
          rest.remove_prefix(dot + 1);
          // Anything but a table with path left over ends the loop, and the lookup gives null.
          table = found->kind == PellithTableKind ? &found->table : nullptr;
        }
        return nullptr;
      },
      nullptr);
}

// Frees the whole subtree, so value must not still belong to a table or array.
PELLITH_API void FreeValue(PellithValue* value) { delete value; }

PELLITH_API PellithValue* CreateTable() {
  return Guard([] { return Make(PellithTableKind).release(); }, nullptr);
}
// The table lives inside the value's node, so it must not be passed to FreeTable or WrapTable, and
// it dies with the value.
PELLITH_API const PellithTable* ValueTable(const PellithValue* value) {
  return value && value->kind == PellithTableKind ? &value->table : nullptr;
}
PELLITH_API PellithTable* ValueTableMut(PellithValue* value) {
  return value && value->kind == PellithTableKind ? &value->table : nullptr;
}
PELLITH_API PellithValue* CreateArray() {
  return Guard([] { return Make(PellithArrayKind).release(); }, nullptr);
}
PELLITH_API const PellithArray* ValueArray(const PellithValue* value) {
  return value && value->kind == PellithArrayKind ? &value->array : nullptr;
}
PELLITH_API PellithArray* ValueArrayMut(PellithValue* value) {
  return value && value->kind == PellithArrayKind ? &value->array : nullptr;
}

PELLITH_API PellithValue* CreateString(const PellithSlice* text) {
  return Guard(
      [&] {
        auto v = Make(PellithString);
        v->text = std::string(View(text));
        return v.release();
      },
      nullptr);
}
// The slice borrows the node's text and ends with it. An empty string gives a non-null pointer
// with length 0, unlike the null slice for a wrong kind; date-times count as a wrong kind here.
PELLITH_API PellithSlice ValueString(const PellithValue* value) {
  if (!value || value->kind != PellithString) return {nullptr, 0};
  return SliceOf(value->text);
}

PELLITH_API PellithValue* CreateInteger(std::int64_t integer) {
  return Guard(
      [&] {
        auto v = Make(PellithInteger);
        v->integer = integer;
        return v.release();
      },
      nullptr);
}
// Converts nothing: a float value gives 0 here, as an integer value gives 0.0 in ValueFloat.
// ValueType tells a real zero from a wrong kind.
PELLITH_API std::int64_t ValueInteger(const PellithValue* value) {
  return value && value->kind == PellithInteger ? value->integer : 0;
}

PELLITH_API PellithValue* CreateFloat(double number) {
  return Guard(
      [&] {
        auto v = Make(PellithFloat);
        v->number = number;
        return v.release();
      },
      nullptr);
}
PELLITH_API double ValueFloat(const PellithValue* value) {
  return value && value->kind == PellithFloat ? value->number : 0.0;
}

PELLITH_API PellithValue* CreateBoolean(bool boolean) {
  return Guard(
      [&] {
        auto v = Make(PellithBoolean);
        v->boolean = boolean;
        return v.release();
      },
      nullptr);
}
PELLITH_API bool ValueBoolean(const PellithValue* value) {
  return value && value->kind == PellithBoolean && value->boolean;
}

// Stores the canonical text, which may differ from the text given. Null means either that the text
// is refused or that memory ran out.
PELLITH_API PellithValue* CreateDatetime(const PellithSlice* text) {
  return Guard(
      [&]() -> PellithValue* {
        std::string canonical;
        if (!CanonicalDatetime(View(text), &canonical)) return nullptr;
        auto v = Make(PellithDatetime);
        v->text = std::move(canonical);
        return v.release();
      },
      nullptr);
}
PELLITH_API PellithSlice ValueDatetime(const PellithValue* value) {
  if (!value || value->kind != PellithDatetime) return {nullptr, 0};
  return SliceOf(value->text);
}

// On success the contents move into the new node and the old table object is deleted, so the
// caller's pointer is dead. Make comes first: if it throws, the table is untouched and still the
// caller's.
PELLITH_API PellithValue* WrapTable(PellithTable* table) {
  if (!table) return nullptr;
  return Guard(
      [&] {
        auto v = Make(PellithTableKind);
        v->table = std::move(*table);
        delete table;
        return v.release();
      },
      nullptr);
}

PELLITH_API PellithTable* ParseTable(const PellithSlice* text, PellithValue** error) {
  return ParseWith(ParseToml, text, error);
}

// The TOML comes back as a string value to be freed with FreeValue, unlike the JSON and BSON
// slices.
PELLITH_API PellithValue* SerializeTable(const PellithTable* table) {
  if (!table) return nullptr;
  return Guard(
      [&] {
        auto v = Make(PellithString);
        v->text = WriteToml(*table);
        return v.release();
      },
      nullptr);
}

PELLITH_API void FreeTable(PellithTable* table) { delete table; }

PELLITH_API std::uint64_t TableKeyCount(const PellithTable* table) { return table ? table->members.size() : 0; }

// Fills at most list->count entries, in key order, and does not change count; size the list with
// TableKeyCount. The slices borrow the keys' text, so a change to the table can invalidate them.
PELLITH_API void TableKeys(const PellithTable* table, PellithKeyList* list) {
  if (!table || !list || !list->keys) return;
  std::uint64_t i = 0;
  for (const auto& member : table->members) {
    if (i >= list->count) break;
    list->keys[i++] = SliceOf(member.key);
  }
}

PELLITH_API const PellithValue* TableGet(const PellithTable* table, const PellithSlice* key) {
  if (!table) return nullptr;
  return Guard([&]() -> const PellithValue* { return table->Find(View(key)); }, nullptr);
}

PELLITH_API PellithValue* TableGetMut(PellithTable* table, const PellithSlice* key) {
  if (!table) return nullptr;
  return Guard([&]() -> PellithValue* { return table->Find(View(key)); }, nullptr);
}

PELLITH_API void TableSet(PellithTable* table, const PellithSlice* key, PellithValue* value) {
  // Ownership passes at once, so value is freed even when table is null or the insertion fails.
  // The caller must not use it after a failure, nor pass one that already has an owner.
  std::unique_ptr<PellithValue> owned(value);
  if (!table) return;
  try {
    // A null value stores a PellithNull under the key; it does not remove the key.
    auto adopted = owned ? std::move(owned) : Make(PellithNull);
    table->Set(std::string(View(key)), std::move(adopted));
  } catch (...) {
    // The value is freed; the table is unchanged.
  }
}

PELLITH_API bool TableRemove(PellithTable* table, const PellithSlice* key) {
  if (!table) return false;
  return Guard([&] { return table->Remove(View(key)); }, false);
}

PELLITH_API std::uint64_t ArrayCount(const PellithArray* array) { return array ? array->items.size() : 0; }

PELLITH_API const PellithValue* ArrayGet(const PellithArray* array, std::uint64_t index) {
  return array && index < array->items.size() ? array->items[index].get() : nullptr;
}

PELLITH_API PellithValue* ArrayGetMut(PellithArray* array, std::uint64_t index) {
  return array && index < array->items.size() ? array->items[index].get() : nullptr;
}

// As with TableSet, value is taken over in every case, and null is pushed as a PellithNull.
PELLITH_API void ArrayPush(PellithArray* array, PellithValue* value) {
  std::unique_ptr<PellithValue> owned(value);
  if (!array) return;
  try {
    array->Push(owned ? std::move(owned) : Adopt(nullptr));
  } catch (...) {
  }
}

PELLITH_API PellithValue* ArrayPop(PellithArray* array) {
  if (!array || array->items.empty()) return nullptr;
  // Released before pop_back, which would otherwise delete the node. The caller now owns it.
  PellithValue* last = array->items.back().release();
  array->items.pop_back();
  return last;
}

PELLITH_API PellithTable* ParseTableJSON(const PellithSlice* text, PellithValue** error) {
  return ParseWith(ParseJson, text, error);
}

// The caller owns the slice and returns it through FreeJSONData. If WriteJson throws, the
// destructor of text gives the buffer back and the result is the null slice.
PELLITH_API PellithSlice SerializeTableJSON(const PellithTable* table) {
  if (!table) return {nullptr, 0};
  return Guard(
      [&] {
        Bytes text;
        WriteJson(*table, text);
        return text.Release();
      },
      PellithSlice{nullptr, 0});
}

PELLITH_API void FreeJSONData(PellithSlice* data) {
  if (!data) return;
  // Takes only a pointer that Release handed out, since Free reads the capacity stored in front of
  // it. Clearing the slice afterwards makes a second call on it do nothing, but copies of it still
  // dangle.
  Bytes::Free(const_cast<char*>(data->data));
  *data = {nullptr, 0};
}

PELLITH_API PellithTable* ParseTableBSON(const PellithSlice* bytes, PellithValue** error) {
  return ParseWith(ParseBson, bytes, error);
}

PELLITH_API PellithSlice SerializeTableBSON(const PellithTable* table) {
  if (!table) return {nullptr, 0};
  return Guard(
      [&] {
        // Starts in the thread's spare buffer if there is one, which may have held JSON before:
        // both formats share it.
        Bytes bytes;
        WriteBson(*table, bytes);
        return bytes.Release();
      },
      PellithSlice{nullptr, 0});
}

PELLITH_API void FreeBSONData(PellithSlice* data) {
  if (!data) return;
  Bytes::Free(const_cast<char*>(data->data));
  *data = {nullptr, 0};
}
