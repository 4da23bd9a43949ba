/*
 * Wraps one line's parsed attribute list with typed getters for a tag's record. Every getter goes
 * through typed, which checks that the attribute's quoting matches the type, and the unquoted
 * getters then run an HlsValueParser function on the value. Every problem goes through fail, which
 * keeps only the first error, made by the line so that it carries its number. A caller reads all
 * attributes and then checks status once.
 */
#include "platform/AVFoundation/HLS/HlsAttributeReader.h"

#include <algorithm>

#include "platform/AVFoundation/HLS/HlsValueParser.h"

namespace platform {

// The reader holds line by reference and its attributes view line.tagValue, so the line must
// outlive the reader.
HlsAttributeReader::HlsAttributeReader(const HlsLine& line) : line_(line) {
  auto parsed = HlsAttributeList::parse(line.tagValue);
  if (parsed) {
    attributes_ = std::move(parsed).value();
  } else {
    // attributes_ stays empty, so later getters answer none and any later failure is dropped by
    // fail.
    fail(parsed.error().code, parsed.error().message);
  }
}

// Stops at the first missing name; fail would drop errors for the others anyway.
void HlsAttributeReader::require(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (!attributes_.find(name)) {
      fail(HlsParseErrorCode::kMissingAttribute, "the attribute " + std::string(name) + " is missing");
      return;
    }
  }
}

std::optional<std::string> HlsAttributeReader::quotedString(std::string_view name) {
  auto attribute = typed(name, true, "a quoted string");
  return attribute ? std::optional<std::string>(attribute->value) : std::nullopt;
}

std::optional<std::string> HlsAttributeReader::enumeratedString(std::string_view name) {
  auto attribute = typed(name, false, "an enumerated string");
  return attribute ? std::optional<std::string>(attribute->value) : std::nullopt;
}

std::optional<std::string> HlsAttributeReader::enumeratedString(std::string_view name,
                                                                std::initializer_list<std::string_view> words) {
  auto value = enumeratedString(name);
  // An absent attribute passes through as none without error. A present value outside words fails
  // with the list, e.g. "TYPE must be one of AUDIO, VIDEO".
  if (!value || std::find(words.begin(), words.end(), *value) != words.end()) return value;
  std::string expected;
  for (std::string_view word : words) expected += (expected.empty() ? "" : ", ") + std::string(word);
  fail(HlsParseErrorCode::kUnknownEnumeratedValue, std::string(name) + " must be one of " + expected);
  return std::nullopt;
}

std::optional<bool> HlsAttributeReader::yesNo(std::string_view name) {
  auto value = enumeratedString(name, {"YES", "NO"});
  // Any value other than YES or NO has already failed above, so only "YES" maps to true.
  return value ? std::optional<bool>(*value == "YES") : std::nullopt;
}

std::optional<uint64_t> HlsAttributeReader::decimalInteger(std::string_view name) {
  return unquoted(name, HlsValueParser::decimalInteger, "a decimal integer");
}

std::optional<double> HlsAttributeReader::decimalFloatingPoint(std::string_view name) {
  return unquoted(name, HlsValueParser::decimalFloatingPoint, "a decimal number");
}

std::optional<HlsResolution> HlsAttributeReader::resolution(std::string_view name) {
  return unquoted(name, HlsValueParser::resolution, "a resolution <width>x<height>");
}

std::optional<std::vector<uint8_t>> HlsAttributeReader::hexadecimalSequence(std::string_view name) {
  return unquoted(name, HlsValueParser::hexadecimalSequence, "a hexadecimal sequence");
}

const HlsAttributeList::Attribute* HlsAttributeReader::find(std::string_view name) const {
  return attributes_.find(name);
}

void HlsAttributeReader::fail(HlsParseErrorCode code, std::string message) {
  // The first error wins; line_.error gives it the line's number.
  if (status_.ok()) status_ = line_.error(code, message);
}

const HlsAttributeList::Attribute* HlsAttributeReader::typed(std::string_view name, bool quoted,
                                                             const char* typeName) {
  const auto* attribute = attributes_.find(name);
  // An absent attribute is not an error here; require is what reports missing ones.
  if (!attribute) return nullptr;
  if (attribute->quoted != quoted) {
    invalid(name, typeName);
    return nullptr;
  }
  return attribute;
}

template <typename T>
std::optional<T> HlsAttributeReader::unquoted(std::string_view name, std::optional<T> (*parse)(std::string_view),
                                              const char* expected) {
  auto attribute = typed(name, false, expected);
  if (!attribute) return std::nullopt;
  auto value = parse(attribute->value);
  // The empty optional is returned as it is, so a bad value answers none along with the recorded
  // error.
  if (!value) invalid(name, expected);
  return value;
}

void HlsAttributeReader::invalid(std::string_view name, const char* expected) {
  fail(HlsParseErrorCode::kInvalidAttributeValue, std::string(name) + " must be " + expected);
}

}  // namespace platform
