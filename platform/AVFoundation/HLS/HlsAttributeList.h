#pragma once

#include <array>
#include <cstddef>
#include <span>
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
  std::span<const Attribute> attributes() const;

 private:
  void add(const Attribute& attribute);

  // Tags hold a handful of attributes: those stay here, so that reading a tag allocates nothing. A
  // longer list is moved whole to spilled_.
  static constexpr size_t kInlineCapacity = 16;
  std::array<Attribute, kInlineCapacity> inline_;
  size_t inlineCount_ = 0;
  std::vector<Attribute> spilled_;  // every attribute, once there are more than inline_ holds
};

}  // namespace platform
