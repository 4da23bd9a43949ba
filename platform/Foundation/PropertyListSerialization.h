#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Value.h"

namespace platform {

// Converts values to and from property-list bytes (XML or binary).
class PropertyListSerialization {
 public:
  enum class Format { xml, binary };

  // Deeper arrays and dictionaries are refused when read.
  static constexpr size_t kMaxNestingDepth = 512;

  // Whether value and everything inside it can live in a property list: no null, no error object,
  // strings and keys in UTF-8 without NUL, dates within the format's range.
  static bool isPropertyList(const Value& value);
  // The encoded bytes, or none with an error (Cocoa domain) when value is not a property list.
  static std::optional<Data> data(const Value& value, Format format, ErrorPtr* error = nullptr);
  // The binary encoding of a dictionary whose values the caller keeps apart; each value must be a
  // property list.
  static Data binaryDictionaryData(const std::vector<std::pair<std::string_view, const Value*>>& entries);
  // The decoded value of XML or binary bytes, or none with an error when they are not a property list.
  static std::optional<Value> propertyList(const Data& data, ErrorPtr* error = nullptr);

  // A date as property lists keep it: whole seconds since 2001 and the microseconds past them.
  struct DateParts {
    int32_t seconds = 0;
    int32_t microseconds = 0;
  };
  static DateParts dateParts(const Date& date);
};

}  // namespace platform
