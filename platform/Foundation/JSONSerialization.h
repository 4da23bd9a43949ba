#pragma once

#include <optional>
#include <string_view>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Value.h"

namespace platform {

// Converts values to and from JSON text (UTF-8). The one wrapper of the JSON library.
class JSONSerialization {
 public:
  // Deeper input is refused: the decoded value is walked recursively by its users.
  static constexpr int kMaximumDepth = 512;

  // Whether value can be written as JSON: null, booleans, finite numbers, UTF-8 strings, arrays and
  // dictionaries only, nested at most kMaximumDepth deep.
  static bool isValidJSONObject(const Value& value);
  // The JSON text of value, or none with an error (Cocoa domain, code 3851) when it is not valid.
  static std::optional<Data> data(const Value& value, ErrorPtr* error = nullptr);
  // The value of JSON text (any top-level value), or none with an error (Cocoa domain, code 3840,
  // "NSDebugDescription" saying where) when the text is not JSON or is nested too deep. A key repeated
  // in one object keeps its later value.
  static std::optional<Value> jsonObject(std::string_view text, ErrorPtr* error = nullptr);
  static std::optional<Value> jsonObject(const Data& data, ErrorPtr* error = nullptr);

  struct ReadingOptions {
    // A key repeated in one object is refused, the error's user information naming its path under
    // kRepeatedKeyPathKey ("a[1].b": key b of the second element of a).
    bool refusesRepeatedKeys = false;
  };
  static constexpr char kRepeatedKeyPathKey[] = "RepeatedKeyPath";
  static std::optional<Value> jsonObject(std::string_view text, ReadingOptions options, ErrorPtr* error = nullptr);
};

}  // namespace platform
