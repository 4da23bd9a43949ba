#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptArgument.h"
#include "platform/UIKit/UIColor.h"

namespace platform {

// Turns script values into native ones, logging what it refuses.
class ScriptValueConverter {
 public:
  // A name from table, or a number among table's values; null gives defaultValue, as does anything
  // else (logged).
  static int64_t convertEnumValue(const Value& value, const std::map<std::string, int64_t>& table,
                                  int64_t defaultValue);
  template <typename Enum>
  static Enum convertEnumValue(const Value& value, const std::map<std::string, Enum>& table, Enum defaultValue) {
    std::map<std::string, int64_t> numbers;
    for (const auto& [name, entry] : table) numbers.emplace(name, static_cast<int64_t>(entry));
    return static_cast<Enum>(convertEnumValue(value, numbers, static_cast<int64_t>(defaultValue)));
  }

  // A Boolean as the platform reads one from any value: a number is true when not zero; a string
  // when it starts (after blanks, a sign and zeros) with Y, y, T, t or a digit 1 to 9; anything else is false.
  static bool convertBool(const Value& value);

  // A colour from a 32-bit ARGB number (as the script sends colours) or a "#RGB", "#RRGGBB" or
  // "#RRGGBBAA" string; none otherwise.
  static UIColorPtr color(const Value& value);
};

// Null is no colour.
template <>
struct ScriptArgument<UIColorPtr> {
  static constexpr const char* kTypeName = "a colour";
  static std::optional<UIColorPtr> fromValue(const Value& value) {
    if (value.isNull()) return UIColorPtr();
    auto color = ScriptValueConverter::color(value);
    if (!color) return std::nullopt;
    return color;
  }
};

}  // namespace platform
