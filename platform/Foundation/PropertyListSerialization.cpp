/*
 * Converts between Values and property-list bytes. Writing first checks the value with
 * isPropertyList, then sends binary output to the own writer and XML output through a libplist
 * node tree built by makeNode. Reading tells the formats apart by the binary reader's check:
 * binary goes to that reader, while XML is measured by PropertyListNesting, parsed by the library
 * and turned back into Values by makeValue. Failures become Cocoa-domain errors whose description
 * follows the reader's verdict.
 */
#include "platform/Foundation/PropertyListSerialization.h"

#include <plist/plist.h>

#include "platform/Foundation/BinaryPropertyListReader.h"
#include "platform/Foundation/BinaryPropertyListWriter.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Foundation/PropertyListNesting.h"
#include "platform/Foundation/Result.h"

namespace platform {
namespace {

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// Property-list dates count whole seconds since 2001 in 32 bits.
bool dateFits(const Date& date) {
  // Flooring matches dateParts, so -0.5 seconds counts as -1 and still fits.
  double seconds = std::floor(date.timeIntervalSinceReferenceDate());
  return seconds >= INT32_MIN && seconds <= INT32_MAX;
}

// Property-list strings are Unicode text without NUL (the library stops at one and mangles bad UTF-8).
bool isPlistText(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    // The fast path needs eight bytes left; shorter tails and any word with a high bit or a zero
    // byte fall through to the byte-by-byte decode below.
    if (i + 8 <= text.size()) {
      // Eight ASCII characters without NUL at a time: no high bit set, and no zero byte.
      constexpr uint64_t kLows = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
      uint64_t word = 0;
      std::memcpy(&word, text.data() + i, 8);
      // With no high bit set, (word - kLows) & ~word & kHighs is non-zero exactly when some byte
      // is zero: a zero byte borrows to 0xFF, and its high bit survives the mask.
      if ((word & kHighs) == 0 && ((word - kLows) & ~word & kHighs) == 0) {
        i += 8;
        continue;
      }
    }
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0) return false;
    // The lead byte gives the sequence length: 0xxxxxxx one, 110xxxxx two, 1110xxxx three,
    // 11110xxx four; continuation bytes and 0xF8 and above give 0 and fail.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the lead's payload bits; for length 2 it is 0xFF >> 3, that is 0x1F.
    uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects code points written in more bytes than needed, surrogate halves and values past the
    // Unicode range; for example, bytes C0 80 decode to 0, below the two-byte minimum 0x80.
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

plist_t makeNode(const Value& value) {
  switch (value.type()) {
    case Value::Type::boolean: return plist_new_bool(value.asBool() ? 1 : 0);
    // Negative integers go in as their two's-complement unsigned value; the cast back in makeValue
    // restores the same int64.
    case Value::Type::integer: return plist_new_uint(static_cast<uint64_t>(value.asInteger()));
    case Value::Type::real: return plist_new_real(value.asDouble());
    // isPropertyList has ruled out NUL, so c_str carries the whole string.
    case Value::Type::string: return plist_new_string(value.asString().c_str());
    case Value::Type::data: {
      const Data& data = value.asData();
      return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case Value::Type::date: {
      auto parts = PropertyListSerialization::dateParts(value.asDate());
      return plist_new_date(parts.seconds, parts.microseconds);
    }
    case Value::Type::array: {
      plist_t array = plist_new_array();
      for (const auto& element : value.asArray()) plist_array_append_item(array, makeNode(element));
      return array;
    }
    case Value::Type::dictionary: {
      plist_t dictionary = plist_new_dict();
      for (const auto& [key, element] : value.asDictionary()) {
        plist_dict_set_item(dictionary, key.c_str(), makeNode(element));
      }
      return dictionary;
    }
    case Value::Type::null:
    case Value::Type::error: break;
  }
  // Null and error values make no node; on the path through data, isPropertyList keeps them from
  // reaching here.
  return nullptr;
}

std::optional<Value> makeValue(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: return Value(plist_bool_val_is_true(node) != 0);
    case PLIST_UINT:
    case PLIST_UID: {
      uint64_t number = 0;
      plist_get_node_type(node) == PLIST_UINT ? plist_get_uint_val(node, &number) : plist_get_uid_val(node, &number);
      // UIDs read as plain integers; values above INT64_MAX wrap to negative.
      return Value(static_cast<int64_t>(number));
    }
    case PLIST_REAL: {
      double number = 0;
      plist_get_real_val(node, &number);
      return Value(number);
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return Value(std::string(text ? text : "", text ? length : 0));
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      const auto* first = reinterpret_cast<const uint8_t*>(bytes);
      return Value(Data(std::vector<uint8_t>(first, first + (bytes ? length : 0))));
    }
    case PLIST_DATE: {
      int32_t seconds = 0;
      int32_t micro = 0;
      plist_get_date_val(node, &seconds, &micro);
      // The library truncates toward zero and hands the fraction unsigned.
      double fraction = micro / 1e6;
      // For -1.5 s the library gives seconds -1 and micro 500000, and -1 - 0.5 restores -1.5.
      return Value(Date::fromTimeIntervalSinceReferenceDate(seconds < 0 ? seconds - fraction : seconds + fraction));
    }
    case PLIST_ARRAY: {
      Array array;
      uint32_t count = plist_array_get_size(node);
      array.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        auto element = makeValue(plist_array_get_item(node, i));
        // One unreadable element fails the whole list, not just that entry.
        if (!element) return std::nullopt;
        array.push_back(std::move(*element));
      }
      return Value(std::move(array));
    }
    case PLIST_DICT: {
      Dictionary dictionary;
      dictionary.reserve(plist_dict_get_size(node));
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &key, &item);
        // A null item marks the end of the dictionary.
        if (!item) break;
        // Each key is released with free on every path out of this iteration, including the early
        // return below.
        std::unique_ptr<char, decltype(&free)> ownedKey(key, &free);
        auto element = makeValue(item);
        if (!element || !key) {
          free(iterator);
          return std::nullopt;
        }
        dictionary.set(key, std::move(*element));
      }
      free(iterator);
      return Value(std::move(dictionary));
    }
    default: return std::nullopt;
  }
}

ErrorPtr propertyListError(int64_t code, const std::string& description) {
  return Error::make(kNSCocoaErrorDomain, code, {{kNSLocalizedDescriptionKey, description}});
}

std::string readFailure(PropertyListNesting::Verdict verdict) {
  const std::string prefix = "The data couldn\u2019t be read because ";
  switch (verdict) {
    case PropertyListNesting::Verdict::tooDeep:
      return prefix + "its arrays and dictionaries nest more than " +
             std::to_string(PropertyListSerialization::kMaxNestingDepth) + " levels deep.";
    case PropertyListNesting::Verdict::tooManyValues:
      return prefix + "it repeats its containers so often that reading it would make too many values.";
    default: return prefix + "it isn\u2019t in the correct format.";
  }
}

// The library and makeValue recurse once per level, so depth is checked before either sees the text.
Result<Value, PropertyListNesting::Verdict> readXml(std::string_view text) {
  const auto verdict = PropertyListNesting::checkXml(text, PropertyListSerialization::kMaxNestingDepth);
  if (verdict != PropertyListNesting::Verdict::readable) return verdict;
  plist_t node = nullptr;
  // Text longer than UINT32_MAX bytes is not handed to the library; node stays null and the result
  // is malformed.
  if (text.size() <= UINT32_MAX) plist_from_memory(text.data(), static_cast<uint32_t>(text.size()), &node);
  PlistPtr root(node, &plist_free);
  std::optional<Value> value = root ? makeValue(root.get()) : std::nullopt;
  if (!value) return PropertyListNesting::Verdict::malformed;
  return std::move(*value);
}

}  // namespace

// Booleans, integers, reals and data fall to the default and are accepted; dates must fit 32-bit
// seconds, and strings and dictionary keys must be valid text, checked recursively.
bool PropertyListSerialization::isPropertyList(const Value& value) {
  switch (value.type()) {
    case Value::Type::null:
    case Value::Type::error: return false;
    case Value::Type::date: return dateFits(value.asDate());
    case Value::Type::string: return isPlistText(value.asString());
    case Value::Type::array:
      for (const auto& element : value.asArray()) {
        if (!isPropertyList(element)) return false;
      }
      return true;
    case Value::Type::dictionary:
      for (const auto& [key, element] : value.asDictionary()) {
        if (!isPlistText(key) || !isPropertyList(element)) return false;
      }
      return true;
    default: return true;
  }
}

// Binary property lists are written by our own writer: it makes the same bytes as the library's, in a
// fraction of the time (no node tree is built), which a store rewritten on every change needs.
std::optional<Data> PropertyListSerialization::data(const Value& value, Format format, ErrorPtr* error) {
  if (!isPropertyList(value)) {
    if (error) *error = propertyListError(kNSPropertyListWriteInvalidError, "Property list invalid for format: " + value.description());
    return std::nullopt;
  }
  if (format == Format::binary) return BinaryPropertyListWriter::write(value);
  PlistPtr root(makeNode(value), &plist_free);
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &bytes, &length);
  // A null buffer means the library produced no text.
  if (!bytes) {
    if (error) *error = propertyListError(kNSPropertyListWriteInvalidError, "The property list could not be encoded.");
    return std::nullopt;
  }
  const auto* first = reinterpret_cast<const uint8_t*>(bytes);
  // The bytes are copied out before the library buffer is released with the library's own free
  // function.
  Data encoded(std::vector<uint8_t>(first, first + length));
  plist_to_xml_free(bytes);
  return encoded;
}

Data PropertyListSerialization::binaryDictionaryData(const std::vector<std::pair<std::string_view, const Value*>>& entries) {
  return BinaryPropertyListWriter::writeDictionary(entries);
}

// Binary lists are read by our own reader, straight into values; XML documents by the library.
std::optional<Value> PropertyListSerialization::propertyList(const Data& data, ErrorPtr* error) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  auto value = BinaryPropertyListReader::isBinary(bytes) ? BinaryPropertyListReader::read(bytes, kMaxNestingDepth)
                                                         : readXml(bytes);
  if (!value) {
    // Both readers report failure as a Verdict, which readFailure turns into the description.
    if (error) *error = propertyListError(kNSPropertyListReadCorruptError, readFailure(value.error()));
    return std::nullopt;
  }
  return std::move(value).value();
}

PropertyListSerialization::DateParts PropertyListSerialization::dateParts(const Date& date) {
  double seconds = date.timeIntervalSinceReferenceDate();
  double whole = std::floor(seconds);
  // The fraction is rounded to the nearest microsecond, so a fraction of 0.9999996 s gives
  // 1000000.
  auto micro = static_cast<int32_t>(std::lround((seconds - whole) * 1e6));
  // For 4.9999999 s, whole is 4 and micro rounds to 1000000, so the carry gives seconds 5 and
  // micro 0.
  if (micro == 1000000) {
    whole += 1;
    micro = 0;
  }
  // Seconds stay floored, so -1.5 splits into -2 and 500000; on the path through data,
  // isPropertyList has already checked that the floored seconds fit in 32 bits.
  return {static_cast<int32_t>(whole), micro};
}

}  // namespace platform
