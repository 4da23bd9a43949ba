#pragma once

#include <optional>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Value.h"

namespace platform {

// Converts values to and from property-list bytes (XML or binary).
class PropertyListSerialization {
 public:
  enum class Format { xml, binary };

  // Whether value and everything inside it can live in a property list: no null, no error object,
  // strings and keys in UTF-8 without NUL, dates within the format's range.
  static bool isPropertyList(const Value& value);
  // The encoded bytes, or none with an error (Cocoa domain) when value is not a property list.
  static std::optional<Data> data(const Value& value, Format format, ErrorPtr* error = nullptr);
  // The decoded value of XML or binary bytes, or none with an error when they are not a property list.
  static std::optional<Value> propertyList(const Data& data, ErrorPtr* error = nullptr);
};

}  // namespace platform
