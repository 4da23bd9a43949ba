#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Date.h"

namespace platform {

class Error;
class Value;
using ErrorPtr = std::shared_ptr<const Error>;

// A dictionary with string keys that keeps insertion order; setting an existing key keeps its place.
// Lookups and inserts take constant time at any size; erase moves the later entries up.
class Dictionary {
 public:
  using Entry = std::pair<std::string, Value>;

  Dictionary() = default;
  Dictionary(std::initializer_list<Entry> entries);
  Dictionary(const Dictionary& other);
  Dictionary& operator=(const Dictionary& other);
  Dictionary(Dictionary&&) noexcept = default;
  Dictionary& operator=(Dictionary&&) noexcept = default;
  ~Dictionary();

  // Takes the entries as they are, in their order. Keys may repeat: as with set(), a repeated key keeps
  // its first place and the later value.
  static Dictionary fromEntries(std::vector<Entry> entries);

  void set(std::string key, Value value);
  // The value under key, or nullptr when the key is absent.
  const Value* find(const std::string& key) const;
  Value* find(const std::string& key);
  bool contains(const std::string& key) const { return find(key) != nullptr; }
  bool erase(const std::string& key);
  // Makes room for count entries, so adding them allocates nothing more.
  void reserve(size_t count);
  // Defined after Value, which the entries need complete.
  size_t size() const;
  bool empty() const;
  void clear();

  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;

  bool operator==(const Dictionary& other) const;

 private:
  // One slot of the index: the hash of an entry's key and the entry's position plus one (0: empty).
  struct Slot {
    uint32_t hash = 0;
    uint32_t position = 0;
  };
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

  size_t positionOf(std::string_view key) const;
  size_t indexCapacity() const { return index_ ? index_->size() : 0; }
  void place(Slot slot);
  void indexPosition(size_t position);
  // Indexes every entry anew, with room for capacity entries; no index while a scan will do.
  void rebuildIndex(size_t capacity);
  // Indexes entries_ as they stand (when there are enough of them); false when a key repeats.
  bool indexUnlessRepeated();

  using Index = std::vector<Slot>;

  std::vector<Entry> entries_;
  // Open addressing over entries_, at most half full; none while a scan of the few entries is quicker.
  // Held by pointer so that a dictionary, and so every value, stays small.
  std::unique_ptr<Index> index_;
};

using Array = std::vector<Value>;

// What crosses to the script layer and into property lists.
class Value {
 public:
  enum class Type { null, boolean, integer, real, string, array, dictionary, data, date, error };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : storage_(value) {}
  Value(int value) : storage_(static_cast<int64_t>(value)) {}
  Value(int64_t value) : storage_(value) {}
  Value(double value) : storage_(value) {}
  Value(const char* value) : storage_(std::string(value)) {}
  Value(std::string value) : storage_(std::move(value)) {}
  Value(std::string_view value) : storage_(std::string(value)) {}
  Value(Array value) : storage_(std::move(value)) {}
  Value(Dictionary value) : storage_(std::move(value)) {}
  Value(Data value) : storage_(std::move(value)) {}
  Value(Date value) : storage_(value) {}
  Value(ErrorPtr value);

  Type type() const { return static_cast<Type>(storage_.index()); }
  bool isNull() const { return type() == Type::null; }
  bool isBool() const { return type() == Type::boolean; }
  bool isInteger() const { return type() == Type::integer; }
  bool isDouble() const { return type() == Type::real; }
  bool isNumber() const { return isInteger() || isDouble(); }
  bool isString() const { return type() == Type::string; }
  bool isArray() const { return type() == Type::array; }
  bool isDictionary() const { return type() == Type::dictionary; }
  bool isData() const { return type() == Type::data; }
  bool isDate() const { return type() == Type::date; }
  bool isError() const { return type() == Type::error; }

  // Typed access; reading the wrong type throws std::bad_variant_access.
  bool asBool() const { return std::get<bool>(storage_); }
  int64_t asInteger() const { return std::get<int64_t>(storage_); }
  // A number of either kind as a double.
  double asDouble() const;
  const std::string& asString() const { return std::get<std::string>(storage_); }
  const Array& asArray() const { return std::get<Array>(storage_); }
  Array& asArray() { return std::get<Array>(storage_); }
  const Dictionary& asDictionary() const { return std::get<Dictionary>(storage_); }
  Dictionary& asDictionary() { return std::get<Dictionary>(storage_); }
  const Data& asData() const { return std::get<Data>(storage_); }
  const Date& asDate() const { return std::get<Date>(storage_); }
  const ErrorPtr& asError() const { return std::get<ErrorPtr>(storage_); }

  // Dictionary lookup: nullptr when this is not a dictionary or the key is absent.
  const Value* find(const std::string& key) const;

  // A readable one-line text form for logs and test failures.
  std::string description() const;

  bool operator==(const Value& other) const;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, Array, Dictionary, Data, Date, ErrorPtr>
      storage_;
};

std::ostream& operator<<(std::ostream& stream, const Value& value);

inline size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline void Dictionary::clear() {
  entries_.clear();
  index_.reset();
}
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const { return entries_.begin(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const { return entries_.end(); }

}  // namespace platform
