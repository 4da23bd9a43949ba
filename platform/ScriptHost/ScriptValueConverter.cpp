/*
 * Reads script values into native enums, Booleans and colours, accepting several spellings of
 * each. Enum conversion accepts a table key or a number equal to one of the table's values.
 * Anything else is logged with the accepted names and falls back to the default. Colours come from
 * a packed ARGB integer or a hex string, and both forms go through colorFromComponents, which
 * scales each 0–255 channel to 0–1.
 */
#include "platform/ScriptHost/ScriptValueConverter.h"

#include "platform/Foundation/HexDigit.h"
#include "platform/Foundation/Log.h"

namespace platform {
namespace {

std::optional<uint32_t> parseHex(const std::string& digits) {
  // At most eight digits, so the total always fits in 32 bits. An empty string or a non-hex
  // character gives none.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t number = 0;
  for (char c : digits) {
    const auto digit = hexDigitValue(c);
    if (!digit) return std::nullopt;
    number = number * 16 + *digit;
  }
  return number;
}

UIColorPtr colorFromComponents(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  return UIColor::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0);
}

}  // namespace

int64_t ScriptValueConverter::convertEnumValue(const Value& value, const std::map<std::string, int64_t>& table,
                                               int64_t defaultValue) {
  if (value.isNull()) return defaultValue;
  if (value.isString()) {
    auto found = table.find(value.asString());
    if (found != table.end()) return found->second;
  } else if (auto number = ScriptArgument<int64_t>::fromValue(value)) {
    for (const auto& [name, entry] : table) {
      if (entry == *number) return *number;
    }
  }
  std::string names;
  // Names are joined in the map's sorted key order, so the table above logs "a, b".
  for (const auto& [name, entry] : table) names += (names.empty() ? "" : ", ") + name;
  NSLog("Invalid enum value " + value.description() + ": should be one of " + names + ".");
  return defaultValue;
}

bool ScriptValueConverter::convertBool(const Value& value) {
  if (value.isBool()) return value.asBool();
  if (value.isNumber()) return value.asDouble() != 0;
  if (!value.isString()) return false;
  const std::string& text = value.asString();
  size_t at = text.find_first_not_of(" \t\n\r");
  if (at == std::string::npos) return false;
  // One sign and then leading zeros are skipped. " -0012" stops at '1' and is true, while "0" or
  // "+000" run to the end and are false.
  if (text[at] == '+' || text[at] == '-') ++at;
  while (at < text.size() && text[at] == '0') ++at;
  if (at == text.size()) return false;
  char c = text[at];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

UIColorPtr ScriptValueConverter::color(const Value& value) {
  if (auto number = ScriptArgument<int64_t>::fromValue(value)) {
    if (*number < 0 || *number > 0xFFFFFFFFLL) return nullptr;
    auto argb = static_cast<uint32_t>(*number);
    // Alpha is the top byte. 0xFF336699 gives alpha 255, red 0x33 (51), green 0x66 (102) and blue
    // 0x99 (153). Negative numbers and numbers above 32 bits give no colour.
    return colorFromComponents((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
  }
  if (!value.isString() || !value.asString().starts_with("#")) return nullptr;
  std::string digits = value.asString().substr(1);
  auto number = parseHex(digits);
  if (!number) return nullptr;
  switch (digits.size()) {
    case 3:
      // Each 4-bit digit times 17 spreads it over 0–255. "#F80" gives red 15 × 17 = 255, green 8 ×
      // 17 = 136 and blue 0.
      return colorFromComponents(((*number >> 8) & 0xF) * 17, ((*number >> 4) & 0xF) * 17, (*number & 0xF) * 17, 255);
    case 6:
      return colorFromComponents((*number >> 16) & 0xFF, (*number >> 8) & 0xFF, *number & 0xFF, 255);
    case 8:
      return colorFromComponents(*number >> 24, (*number >> 16) & 0xFF, (*number >> 8) & 0xFF, *number & 0xFF);
    default:
      return nullptr;
  }
}

}  // namespace platform
