#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/AVFoundation/HLS/HlsParseResult.h"

namespace platform {

// A tag's attribute list split into names and values, following the attribute grammar:
// NAME=value pairs separated by commas, names of A-Z, 0-9 and '-', values either quoted
// strings or unquoted text without quotes, commas or blanks. Views point into the parsed text.
class HlsAttributeList {
 public:
  struct Attribute {
    std::string_view name;
    std::string_view value;  // without the quotes of a quoted string
    bool quoted = false;
  };

  // The list, or kMalformedAttributeList (line 0) with the reason.
  static HlsParseResult<HlsAttributeList> parse(std::string_view text);

  // The attribute called name, or nullptr.
  const Attribute* find(std::string_view name) const;
  const std::vector<Attribute>& attributes() const { return attributes_; }

 private:
  std::vector<Attribute> attributes_;
};

}  // namespace platform
