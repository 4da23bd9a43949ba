#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Value.h"

namespace platform {

// Encodes property-list values in the binary format ("bplist00"), byte for byte as the property-list
// library that reads them back writes them: objects numbered depth first, equal strings, keys,
// numbers, booleans and dates stored once, every size in as few bytes as it needs.
// The values must already be property lists (PropertyListSerialization::isPropertyList).
class BinaryPropertyListWriter {
 public:
  using DictionaryEntries = std::vector<std::pair<std::string_view, const Value*>>;

  static Data write(const Value& value);
  // A dictionary given as its entries, for a caller that keeps its values apart.
  static Data writeDictionary(const DictionaryEntries& entries);

 private:
  // One object of the object table: a value, a dictionary key, or a dictionary given as entries.
  // Kept small: a large store has tens of thousands.
  struct Object {
    enum class Kind : uint8_t { kValue, kKey, kEntries };

    const void* pointer = nullptr;  // the Value, the key's characters, or the DictionaryEntries
    uint32_t length = 0;            // a key's length in bytes, a container's elements or entries
    uint32_t firstReference = 0;    // a container's children in references_: elements, or keys then values
    Kind kind = Kind::kValue;

    const Value& value() const { return *static_cast<const Value*>(pointer); }
    std::string_view key() const { return {static_cast<const char*>(pointer), length}; }
  };

  // What two objects must share to be stored once: their kind, and their text or their bits.
  struct Identity {
    enum class Kind : uint8_t { kNone, kKey, kString, kInteger, kReal, kDate, kBoolean };
    Kind kind = Kind::kNone;  // none: never shared (containers, data)
    std::string_view text;
    uint64_t bits = 0;

    bool operator==(const Identity&) const = default;
    uint64_t hash() const;
  };
  static Identity identityOf(const Object& object);

  // A slot of the table of shared objects (open addressing, a power of two in size, at most half full).
  struct Slot {
    uint32_t hash = 0;
    uint32_t index = kFree;
  };
  static constexpr uint32_t kFree = UINT32_MAX;

  uint32_t add(const Value& value);
  uint32_t addKey(std::string_view key);
  // Numbers a dictionary, then each key and value in turn, depth first.
  template <class Entries, class KeyOf, class ValueOf>
  uint32_t addDictionary(Object object, const Entries& entries, KeyOf keyOf, ValueOf valueOf);
  uint32_t addArray(const Value& value);
  // The number of an object equal to object that was numbered before, or object's own, new number.
  uint32_t addShared(const Object& object);
  void growSharedTable();
  uint32_t addObject(const Object& object);

  Data encode();
  void writeValue(const Value& value);
  void writeContainer(uint8_t marker, const Object& object, uint32_t referenceCount);
  void writeText(std::string_view text);
  void writeMarkerAndCount(uint8_t marker, uint64_t count);
  void writeInteger(uint64_t value);
  void writeReal(double value);
  void writeBigEndian(uint64_t value, unsigned width);
  // The next count bytes of the output, to be filled in.
  uint8_t* grow(size_t count);
  void push(uint8_t byte) { *grow(1) = byte; }
  void append(const void* bytes, size_t count);

  std::vector<Object> objects_;
  std::vector<uint32_t> references_;
  std::vector<uint32_t> pending_;  // children of the containers being numbered, innermost last
  std::vector<Slot> shared_;
  size_t sharedCount_ = 0;
  std::vector<uint8_t> out_;  // the first used_ bytes are written
  size_t used_ = 0;
  unsigned referenceWidth_ = 1;
};

}  // namespace platform
