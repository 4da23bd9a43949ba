/*
 * Encodes a value tree as a binary property list in two passes. The add functions number every
 * object depth first into objects_, each container before its children. A scalar or key equal to
 * one numbered earlier reuses that number, found through the open-addressing table shared_. Each
 * container's child numbers are collected into references_ as one contiguous run. encode then
 * writes the magic, then every object in number order while recording its offset, then the offset
 * table and the 32-byte trailer naming object 0 as the top. Bytes go into out_ through grow, which
 * doubles it as needed.
 */
#include "platform/Foundation/BinaryPropertyListWriter.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/Foundation/BinaryPropertyListFormat.h"
#include "platform/Foundation/PropertyListSerialization.h"

namespace platform {
namespace {

using namespace binary_property_list;

// Bytes that unsigned value needs, for object references and offsets (1, 2, 3, ... 8).
unsigned widthOf(uint64_t value) {
  // Widens while bytes above the current width are non-zero: 300 >> 8 is 1, so 2; 300 >> 16 is 0,
  // which stops there. Zero still takes 1 byte.
  unsigned width = 1;
  while (width < 8 && value >> (8 * width) != 0) ++width;
  return width;
}

double dateSeconds(const Date& date) {
  auto parts = PropertyListSerialization::dateParts(date);
  // Whole seconds and microseconds folded into the single double the format stores for a date.
  return parts.seconds + parts.microseconds / 1000000.0;
}

bool isAscii(std::string_view text) {
  size_t i = 0;
  // Tests eight bytes at a time against the high bit of each. memcpy reads them with no alignment
  // requirement, and the mask is the same in every byte, so byte order does not matter. The loop
  // after it handles the last 0 to 7 bytes.
  for (uint64_t word; i + 8 <= text.size(); i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

// UTF-16 code units of UTF-8 text; a sequence cut short by the end (text read from a damaged file)
// is never read past.
std::vector<uint16_t> utf16Of(std::string_view text) {
  std::vector<uint16_t> units;
  units.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone; continuation bytes are not checked, only masked
    // to their 6 payload bits.
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > text.size()) length = 1;
    // Keeps the lead's payload bits: for é (C3 A9), 0xC3 & 0x1F is 0x03, then (0x03 << 6) | 0x29
    // is 0xE9.
    uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // Above the 16-bit range a surrogate pair is made: U+1F600 less 0x10000 is 0xF600, giving
    // 0xD800 | 0x3D = 0xD83D and 0xDC00 | 0x200 = 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 | (code >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 | (code & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(code));
    }
    i += length;
  }
  return units;
}

}  // namespace

Data BinaryPropertyListWriter::write(const Value& value) {
  BinaryPropertyListWriter writer;
  writer.add(value);
  return writer.encode();
}

Data BinaryPropertyListWriter::writeDictionary(const DictionaryEntries& entries) {
  BinaryPropertyListWriter writer;
  // The dictionary is numbered like any other, but its object points at the entries vector, and
  // its values are reached through the stored pointers.
  writer.addDictionary(Object{.pointer = &entries, .kind = Object::Kind::kEntries}, entries,
                       [](const auto& entry) { return entry.first; },
                       [](const auto& entry) -> const Value& { return *entry.second; });
  return writer.encode();
}

uint64_t BinaryPropertyListWriter::Identity::hash() const {
  // Text hashes as text; otherwise the bits are spread by a multiplicative constant. The kind goes
  // into the top bits, so integer 1 and boolean true hash apart.
  uint64_t content = text.empty() ? bits * 0x9E3779B97F4A7C15ull : std::hash<std::string_view>()(text);
  return content ^ (static_cast<uint64_t>(kind) << 59);
}

BinaryPropertyListWriter::Identity BinaryPropertyListWriter::identityOf(const Object& object) {
  using Kind = Identity::Kind;
  if (object.kind == Object::Kind::kKey) return {Kind::kKey, object.key(), 0};
  if (object.kind == Object::Kind::kEntries) return {};
  const Value& value = object.value();
  switch (value.type()) {
    case Value::Type::boolean: return {Kind::kBoolean, {}, value.asBool()};
    case Value::Type::integer: return {Kind::kInteger, {}, static_cast<uint64_t>(value.asInteger())};
    // Reals and dates compare by bit pattern, so 0.0 and -0.0 stay two objects; 1 and 1.0 differ
    // by kind.
    case Value::Type::real: return {Kind::kReal, {}, std::bit_cast<uint64_t>(value.asDouble())};
    case Value::Type::date: return {Kind::kDate, {}, std::bit_cast<uint64_t>(dateSeconds(value.asDate()))};
    case Value::Type::string: return {Kind::kString, value.asString(), 0};
    default: return {};  // containers and data are never shared
  }
}

uint32_t BinaryPropertyListWriter::add(const Value& value) {
  Object object{.pointer = &value};
  if (value.isArray()) return addArray(value);
  if (value.isDictionary()) {
    return addDictionary(object, value.asDictionary(),
                         [](const Dictionary::Entry& entry) -> std::string_view { return entry.first; },
                         [](const Dictionary::Entry& entry) -> const Value& { return entry.second; });
  }
  // Data is numbered anew at each occurrence; every other scalar goes through the shared table.
  return value.isData() ? addObject(object) : addShared(object);
}

uint32_t BinaryPropertyListWriter::addKey(std::string_view key) {
  // Keys are shared like strings but under their own kind, so a key and an equal string value stay
  // two objects.
  return addShared(Object{.pointer = key.data(), .length = static_cast<uint32_t>(key.size()), .kind = Object::Kind::kKey});
}

template <class Entries, class KeyOf, class ValueOf>
uint32_t BinaryPropertyListWriter::addDictionary(Object object, const Entries& entries, KeyOf keyOf,
                                                 ValueOf valueOf) {
  // The dictionary takes its number before any child, which makes the numbering depth first and
  // the top value object 0.
  uint32_t index = addObject(object);
  // pending_ is one stack for all nested containers. Deeper calls push their children above mark
  // and cut them off again before returning, so only this dictionary's key/value pairs remain
  // above mark after the loop.
  size_t mark = pending_.size();
  for (const auto& entry : entries) {
    pending_.push_back(addKey(keyOf(entry)));
    pending_.push_back(add(valueOf(entry)));
  }
  // The reference is taken only now: add grows objects_, which could have moved an element
  // referenced before the loop.
  Object& added = objects_[index];
  added.firstReference = static_cast<uint32_t>(references_.size());
  added.length = static_cast<uint32_t>((pending_.size() - mark) / 2);
  // The format lists all key references, then all value references, so the interleaved pairs are
  // split: pending_ k0 v0 k1 v1 becomes k0 k1 v0 v1 in references_.
  for (size_t i = mark; i < pending_.size(); i += 2) references_.push_back(pending_[i]);
  for (size_t i = mark + 1; i < pending_.size(); i += 2) references_.push_back(pending_[i]);
  pending_.resize(mark);
  return index;
}

uint32_t BinaryPropertyListWriter::addArray(const Value& value) {
  uint32_t index = addObject(Object{.pointer = &value});
  size_t mark = pending_.size();
  for (const auto& element : value.asArray()) pending_.push_back(add(element));
  Object& added = objects_[index];
  // Read after the loop, since the children appended their own runs to references_ in the
  // meantime.
  added.firstReference = static_cast<uint32_t>(references_.size());
  added.length = static_cast<uint32_t>(pending_.size() - mark);
  references_.insert(references_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(mark), pending_.end());
  pending_.resize(mark);
  return index;
}

uint32_t BinaryPropertyListWriter::addShared(const Object& object) {
  // Grows before the insert that could pass half full. On the first call shared_ is empty and
  // becomes 1024 slots. With 1024 slots, the check grows the table once 512 objects are stored.
  if (2 * (sharedCount_ + 1) > shared_.size()) growSharedTable();
  Identity identity = identityOf(object);
  uint64_t hash = identity.hash();
  auto tag = static_cast<uint32_t>(hash >> 32);  // also the slot to start from
  size_t mask = shared_.size() - 1;
  size_t at = tag & mask;
  // Linear probing up to a free slot. A matching tag only shortlists; the full identity of the
  // numbered object decides. A miss ends on the free slot where the new object goes.
  for (; shared_[at].index != kFree; at = (at + 1) & mask) {
    const Slot& slot = shared_[at];
    if (slot.hash == tag && identityOf(objects_[slot.index]) == identity) return slot.index;
  }
  ++sharedCount_;
  shared_[at] = Slot{tag, addObject(object)};
  return shared_[at].index;
}

void BinaryPropertyListWriter::growSharedTable() {
  // At least 1024 slots and always a power of two, so masking works; entries are reinserted by
  // their stored tag without rehashing.
  std::vector<Slot> slots(std::max<size_t>(1024, 2 * shared_.size()));
  size_t mask = slots.size() - 1;
  for (const Slot& slot : shared_) {
    if (slot.index == kFree) continue;
    size_t at = slot.hash & mask;
    while (slots[at].index != kFree) at = (at + 1) & mask;
    slots[at] = slot;
  }
  shared_ = std::move(slots);
}

uint32_t BinaryPropertyListWriter::addObject(const Object& object) {
  objects_.push_back(object);
  return static_cast<uint32_t>(objects_.size() - 1);
}

Data BinaryPropertyListWriter::encode() {
  // The reference width comes from the object count: 256 objects give width 2, though the highest
  // number is 255.
  referenceWidth_ = widthOf(objects_.size());
  // A first estimate of the size; grow doubles the buffer if it falls short, and the resize to
  // used_ trims the rest.
  out_.resize(objects_.size() * 16 + references_.size() * referenceWidth_ + 64);
  append(kMagic.data(), kMagic.size());
  std::vector<uint64_t> offsets;
  offsets.reserve(objects_.size());
  for (const Object& object : objects_) {
    // Each offset is where the object's marker starts; objects are written in number order, so the
    // offset table lines up with their numbers.
    offsets.push_back(used_);
    if (object.kind == Object::Kind::kKey) {
      writeText(object.key());
    } else if (object.kind == Object::Kind::kEntries || object.value().isDictionary()) {
      // A dictionary's marker counts entries, but twice as many references follow: keys, then
      // values.
      writeContainer(kDictionary, object, 2 * object.length);
    } else if (object.value().isArray()) {
      writeContainer(kArray, object, object.length);
    } else {
      writeValue(object.value());
    }
  }
  uint64_t offsetTableOffset = used_;
  // The offset table starts after every object, so a width that fits its offset fits all object
  // offsets.
  unsigned offsetWidth = widthOf(offsetTableOffset);
  for (uint64_t offset : offsets) writeBigEndian(offset, offsetWidth);
  // The 32-byte trailer: six zero bytes, the two widths, then object count, top object number and
  // offset-table offset, each 8 bytes big-endian.
  std::memset(grow(6), 0, 6);
  push(static_cast<uint8_t>(offsetWidth));
  push(static_cast<uint8_t>(referenceWidth_));
  writeBigEndian(objects_.size(), 8);
  writeBigEndian(0, 8);  // the top object
  writeBigEndian(offsetTableOffset, 8);
  out_.resize(used_);
  return Data(std::move(out_));
}

void BinaryPropertyListWriter::writeValue(const Value& value) {
  switch (value.type()) {
    case Value::Type::boolean: push(value.asBool() ? kTrue : kFalse); return;
    case Value::Type::integer: writeInteger(static_cast<uint64_t>(value.asInteger())); return;
    case Value::Type::real: writeReal(value.asDouble()); return;
    case Value::Type::date:
      push(kDate);
      writeBigEndian(std::bit_cast<uint64_t>(dateSeconds(value.asDate())), 8);
      return;
    case Value::Type::data: {
      const Data& data = value.asData();
      writeMarkerAndCount(kData, data.size());
      append(data.data(), data.size());
      return;
    }
    case Value::Type::string: writeText(value.asString()); return;
    default: return;  // containers are written by encode; null and errors are not property lists
  }
}

void BinaryPropertyListWriter::writeContainer(uint8_t marker, const Object& object, uint32_t referenceCount) {
  writeMarkerAndCount(marker, object.length);
  for (uint32_t i = 0; i < referenceCount; ++i) {
    writeBigEndian(references_[object.firstReference + i], referenceWidth_);
  }
}

void BinaryPropertyListWriter::writeText(std::string_view text) {
  if (isAscii(text)) {
    writeMarkerAndCount(kAsciiString, text.size());
    append(text.data(), text.size());
    return;
  }
  std::vector<uint16_t> units = utf16Of(text);
  writeMarkerAndCount(kUtf16String, units.size());
  for (uint16_t unit : units) writeBigEndian(unit, 2);
}

void BinaryPropertyListWriter::writeMarkerAndCount(uint8_t marker, uint64_t count) {
  // Counts below 15 fit in the marker's low half. Larger ones set it to 0x0F and follow with an
  // integer: 20 gives marker | 0x0F, then kInteger | 0 and the byte 20.
  if (count < 15) {
    push(static_cast<uint8_t>(marker | count));
    return;
  }
  push(static_cast<uint8_t>(marker | 0x0F));
  writeInteger(count);
}

// Integers take 1, 2, 4 or 8 bytes; a negative one is its 64-bit two's complement.
void BinaryPropertyListWriter::writeInteger(uint64_t value) {
  // Picks the smallest power-of-two width: 300 needs 2 bytes (power 1), while -1, as
  // 0xFFFFFFFFFFFFFFFF, needs 8.
  unsigned power = value <= 0xFF ? 0 : value <= 0xFFFF ? 1 : value <= 0xFFFFFFFF ? 2 : 3;
  push(static_cast<uint8_t>(kInteger | power));
  writeBigEndian(value, 1u << power);
}

// A real that a float holds exactly takes 4 bytes, any other 8.
void BinaryPropertyListWriter::writeReal(double value) {
  // The cast happens only for infinities and values within float range, since converting a larger
  // finite double to float is undefined. 0.5 round-trips and takes 4 bytes; 0.1 does not and takes
  // 8. NaN never compares equal, so it takes 8.
  bool fitsFloat = std::isinf(value) || !(std::fabs(value) > FLT_MAX);
  auto narrow = fitsFloat ? static_cast<float>(value) : 0.0f;
  if (fitsFloat && static_cast<double>(narrow) == value) {
    push(kReal | 2);
    writeBigEndian(std::bit_cast<uint32_t>(narrow), 4);
  } else {
    push(kReal | 3);
    writeBigEndian(std::bit_cast<uint64_t>(value), 8);
  }
}

void BinaryPropertyListWriter::writeBigEndian(uint64_t value, unsigned width) {
  uint8_t* bytes = grow(width);
  // Fills from the last byte backward: 0x0102 at width 2 is 01 02.
  for (unsigned i = width; i > 0; --i, value >>= 8) bytes[i - 1] = static_cast<uint8_t>(value);
}

uint8_t* BinaryPropertyListWriter::grow(size_t count) {
  // Resizing may move the buffer, so a pointer from grow is good only until the next call.
  if (used_ + count > out_.size()) out_.resize(std::max(2 * out_.size(), used_ + count));
  uint8_t* at = out_.data() + used_;
  used_ += count;
  return at;
}

void BinaryPropertyListWriter::append(const void* bytes, size_t count) {
  // memcpy is skipped for zero bytes, where an empty buffer's pointer may be null.
  if (count > 0) std::memcpy(grow(count), bytes, count);
}

}  // namespace platform
