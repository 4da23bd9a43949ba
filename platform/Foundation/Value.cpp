/*
 * Implements Dictionary as a vector of entries in insertion order with an optional hash index,
 * together with Value's out-of-line members and its one-line text form. index_ is an
 * open-addressing table of slots holding a key's hash and its position plus one, found by linear
 * probing. Its size is a power of two at least twice the number of entries, so it is never more
 * than half full. set, erase, reserve and fromEntries each keep every slot's position in step with
 * entries_.
 */
#include "platform/Foundation/Value.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <functional>
#include <ostream>
#include <sstream>

#include "platform/Foundation/Error.h"

namespace platform {

namespace {

// Up to this many entries a scan beats hashing the key.
constexpr size_t kEntriesScanned = 8;

// The hash is cut to 32 bits to fit a Slot. Its low bits, masked, choose the first slot to probe.
uint32_t hashOfKey(std::string_view key) { return static_cast<uint32_t>(std::hash<std::string_view>{}(key)); }

}  // namespace

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
  for (const auto& entry : entries) set(entry.first, entry.second);
}

// The index sits behind a unique_ptr, so a copy builds its own index rather than sharing one.
Dictionary::Dictionary(const Dictionary& other)
    : entries_(other.entries_), index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}

Dictionary& Dictionary::operator=(const Dictionary& other) {
  // The copy is built before the move assignment, so a throw while copying leaves *this unchanged.
  if (this != &other) *this = Dictionary(other);
  return *this;
}

Dictionary::~Dictionary() = default;

size_t Dictionary::positionOf(std::string_view key) const {
  if (!index_) {
    for (size_t position = 0; position < entries_.size(); ++position) {
      if (entries_[position].first == key) return position;
    }
    return kNotFound;
  }
  const uint32_t hash = hashOfKey(key);
  const Index& index = *index_;
  const size_t mask = index.size() - 1;
  // The loop always ends: a table at most half full always has an empty slot, and an empty slot
  // (position 0) means the key is absent.
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& candidate = index[slot];
    if (candidate.position == 0) return kNotFound;
    // The stored hash is compared first, so the strings are compared only when the hashes match.
    if (candidate.hash == hash && entries_[candidate.position - 1].first == key) return candidate.position - 1;
  }
}

// Assumes the table has a free slot; callers size the table before they place.
void Dictionary::place(Slot slot) {
  Index& index = *index_;
  const size_t mask = index.size() - 1;
  size_t at = slot.hash & mask;
  while (index[at].position != 0) at = (at + 1) & mask;
  index[at] = slot;
}

void Dictionary::indexPosition(size_t position) {
  place({hashOfKey(entries_[position].first), static_cast<uint32_t>(position + 1)});
}

void Dictionary::rebuildIndex(size_t capacity) {
  index_.reset();
  if (capacity <= kEntriesScanned) return;
  // Example: capacity 10 gives bit_ceil(20), which is 32 slots.
  index_ = std::make_unique<Index>(std::bit_ceil(capacity * 2));  // at most half full
  for (size_t position = 0; position < entries_.size(); ++position) indexPosition(position);
}

void Dictionary::reserve(size_t count) {
  entries_.reserve(count);
  // Example: reserving 20 on an empty dictionary builds bit_ceil(40), 64 slots, before any entry
  // is added.
  if (count * 2 > indexCapacity()) rebuildIndex(std::max(count, entries_.size()));
}

// The quick path takes the vector whole. Only when a key repeats does it start again entry by
// entry through set, which keeps the first place and the last value.
Dictionary Dictionary::fromEntries(std::vector<Entry> entries) {
  Dictionary dictionary;
  dictionary.entries_ = std::move(entries);
  if (dictionary.indexUnlessRepeated()) return dictionary;
  std::vector<Entry> repeating = std::move(dictionary.entries_);
  // Drops the partial index that indexUnlessRepeated built before it found the repeat.
  dictionary = Dictionary();
  dictionary.reserve(repeating.size());
  for (auto& [key, value] : repeating) dictionary.set(std::move(key), std::move(value));
  return dictionary;
}

bool Dictionary::indexUnlessRepeated() {
  index_.reset();
  // With at most 8 entries the pairwise check makes at most 28 comparisons, and no index is built.
  if (entries_.size() <= kEntriesScanned) {
    for (size_t later = 1; later < entries_.size(); ++later) {
      for (size_t earlier = 0; earlier < later; ++earlier) {
        if (entries_[earlier].first == entries_[later].first) return false;
      }
    }
    return true;
  }
  index_ = std::make_unique<Index>(std::bit_ceil(entries_.size() * 2));  // at most half full
  Index& index = *index_;
  const size_t mask = index.size() - 1;
  for (size_t position = 0; position < entries_.size(); ++position) {
    const std::string& key = entries_[position].first;
    const uint32_t hash = hashOfKey(key);
    size_t at = hash & mask;
    // A repeated key is found on its own probe path, because its hash is the same as the earlier
    // entry's.
    for (; index[at].position != 0; at = (at + 1) & mask) {
      if (index[at].hash == hash && entries_[index[at].position - 1].first == key) return false;
    }
    index[at] = {hash, static_cast<uint32_t>(position + 1)};
  }
  return true;
}

void Dictionary::set(std::string key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  // Trace: sizes 1 to 4 call rebuildIndex with at most 8, which builds nothing. The fifth entry
  // calls rebuildIndex(10), which builds 32 slots. The 17th entry makes 34 > 32 and calls
  // rebuildIndex(34), which builds 128 slots.
  if (entries_.size() * 2 > indexCapacity()) {
    rebuildIndex(entries_.size() * 2);  // room to double before the next rebuild
  } else {
    indexPosition(entries_.size() - 1);
  }
}

const Value* Dictionary::find(const std::string& key) const {
  size_t position = positionOf(key);
  return position == kNotFound ? nullptr : &entries_[position].second;
}

Value* Dictionary::find(const std::string& key) {
  size_t position = positionOf(key);
  return position == kNotFound ? nullptr : &entries_[position].second;
}

bool Dictionary::erase(const std::string& key) {
  size_t position = positionOf(key);
  if (position == kNotFound) return false;
  // Erasing from the vector shifts every later entry down one place, so the slots of those entries
  // now point one place too far.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  // Once at most 8 entries remain, a scan does the lookups and the index is dropped.
  if (entries_.size() <= kEntriesScanned) {
    index_.reset();
    return true;
  }
  // The kept hashes are placed again with the later positions moved up: no key is hashed anew.
  Index previous(index_->size());
  previous.swap(*index_);
  const uint32_t erased = static_cast<uint32_t>(position + 1);
  for (Slot slot : previous) {
    if (slot.position == 0 || slot.position == erased) continue;
    if (slot.position > erased) --slot.position;
    place(slot);
  }
  return true;
}

// Equal when both hold the same keys with equal values, whatever their order.
bool Dictionary::operator==(const Dictionary& other) const {
  // Keys are unique, so equal sizes plus every key of this one found with an equal value also
  // means the other has no extra keys.
  if (size() != other.size()) return false;
  for (const auto& [key, value] : entries_) {
    const Value* theirs = other.find(key);
    if (!theirs || !(*theirs == value)) return false;
  }
  return true;
}

Value::Value(ErrorPtr value) : storage_(std::move(value)) {}

double Value::asDouble() const {
  // For any type that is neither integer nor real, std::get throws std::bad_variant_access.
  if (isInteger()) return static_cast<double>(asInteger());
  return std::get<double>(storage_);
}

const Value* Value::find(const std::string& key) const {
  return isDictionary() ? asDictionary().find(key) : nullptr;
}

bool Value::operator==(const Value& other) const {
  if (isError() && other.isError()) {
    const auto& mine = asError();
    const auto& theirs = other.asError();
    // This matches the same pointer, or two null pointers. Otherwise both must be non-null and
    // their Errors equal.
    if (mine == theirs) return true;
    return mine && theirs && *mine == *theirs;
  }
  // When only one side is an error, the variant indices differ and the result is false.
  return storage_ == other.storage_;
}

namespace {

// Only the quote, the backslash and the newline are escaped; every other byte, control bytes
// included, is copied as it is.
void appendQuoted(std::string& out, const std::string& text) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default: out.push_back(c);
    }
  }
  out.push_back('"');
}

void describe(const Value& value, std::string& out) {
  switch (value.type()) {
    case Value::Type::null: out += "null"; break;
    case Value::Type::boolean: out += value.asBool() ? "true" : "false"; break;
    case Value::Type::integer: out += std::to_string(value.asInteger()); break;
    case Value::Type::real: {
      std::ostringstream stream;
      // The stream's default precision is six significant digits, so 0.1234567 prints as 0.123457.
      stream << value.asDouble();
      out += stream.str();
      break;
    }
    case Value::Type::string: appendQuoted(out, value.asString()); break;
    case Value::Type::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value.asArray()) {
        if (!first) out += ", ";
        first = false;
        describe(element, out);
      }
      out.push_back(']');
      break;
    }
    case Value::Type::dictionary: {
      out.push_back('{');
      bool first = true;
      // Entries come out in insertion order, so two equal dictionaries can be described
      // differently.
      for (const auto& [key, element] : value.asDictionary()) {
        if (!first) out += ", ";
        first = false;
        appendQuoted(out, key);
        out += ": ";
        describe(element, out);
      }
      out.push_back('}');
      break;
    }
    case Value::Type::data: out += "<data " + std::to_string(value.asData().size()) + " bytes>"; break;
    case Value::Type::date: {
      char text[64];
      // Seconds since 1970, to three decimals.
      std::snprintf(text, sizeof text, "<date %.3f>", value.asDate().timeIntervalSince1970());
      out += text;
      break;
    }
    case Value::Type::error:
      // A null error pointer is printed rather than dereferenced.
      out += value.asError() ? "<error " + value.asError()->description() + ">" : "<error null>";
      break;
  }
}

}  // namespace

std::string Value::description() const {
  std::string out;
  describe(*this, out);
  return out;
}

std::ostream& operator<<(std::ostream& stream, const Value& value) { return stream << value.description(); }

}  // namespace platform
