#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AVFoundation/HLS/HlsAttributeList.h"
#include "platform/AVFoundation/HLS/HlsLine.h"
#include "platform/AVFoundation/HLS/HlsResolution.h"
#include "platform/Foundation/Result.h"

namespace platform {

// Reads typed attributes of one tag line and keeps the first error, with the line's number,
// so a record can read every attribute and check once at the end.
// Each getter answers none when the attribute is absent or (recording an error) malformed.
class HlsAttributeReader {
 public:
  // Parses the line's attribute list; a malformed list is the reader's error from the start.
  explicit HlsAttributeReader(const HlsLine& line);

  // Records kMissingAttribute for the first of names that is absent.
  void require(std::initializer_list<std::string_view> names);

  std::optional<std::string> quotedString(std::string_view name);
  std::optional<std::string> enumeratedString(std::string_view name);
  // An enumerated string that must be one of words.
  std::optional<std::string> enumeratedString(std::string_view name, std::initializer_list<std::string_view> words);
  // The enumerated string YES or NO.
  std::optional<bool> yesNo(std::string_view name);
  std::optional<uint64_t> decimalInteger(std::string_view name);
  std::optional<double> decimalFloatingPoint(std::string_view name);
  std::optional<HlsResolution> resolution(std::string_view name);
  std::optional<std::vector<uint8_t>> hexadecimalSequence(std::string_view name);
  // The attribute as written, quoted or not, for attributes that take either form.
  const HlsAttributeList::Attribute* find(std::string_view name) const;

  // Records a record-specific error (first one wins).
  void fail(HlsParseErrorCode code, std::string message);
  // Fails with the first error recorded, if any.
  const Result<void, HlsParseError>& status() const { return status_; }

 private:
  const HlsAttributeList::Attribute* typed(std::string_view name, bool quoted, const char* typeName);
  // An unquoted attribute converted by parse; expected names the type in the error.
  template <typename T>
  std::optional<T> unquoted(std::string_view name, std::optional<T> (*parse)(std::string_view), const char* expected);
  void invalid(std::string_view name, const char* expected);

  const HlsLine& line_;
  HlsAttributeList attributes_;
  Result<void, HlsParseError> status_;
};

}  // namespace platform
