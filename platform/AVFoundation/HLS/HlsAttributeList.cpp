/*
 * Splits a tag's attribute text into name and value views, walking left to right and failing on
 * the first break of the grammar. Parsed attributes go through add, which fills a fixed array and
 * on overflow moves every attribute into a vector. attributes and find read whichever store is in
 * use.
 */
#include "platform/AVFoundation/HLS/HlsAttributeList.h"

#include <algorithm>

namespace platform {

namespace {

bool isNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

bool isUnquotedValueCharacter(char c) { return c != '"' && c != ',' && c != ' ' && c != '\t'; }

HlsParseError malformed(std::string message) {
  return HlsParseError{HlsParseErrorCode::kMalformedAttributeList, std::move(message)};
}

}  // namespace

HlsParseResult<HlsAttributeList> HlsAttributeList::parse(std::string_view text) {
  HlsAttributeList list;
  std::string_view rest = text;
  // Empty text gives an empty list, not an error.
  while (!rest.empty()) {
    const size_t equals = rest.find('=');
    if (equals == std::string_view::npos) {
      return malformed("attribute '" + std::string(rest.substr(0, rest.find(','))) + "' has no value");
    }
    Attribute attribute;
    attribute.name = rest.substr(0, equals);
    // The name is everything before the next '=', so a missing value can surface here: in
    // "A=1,B,C=2" the second name read is "B,C" and is rejected.
    if (attribute.name.empty() || !std::all_of(attribute.name.begin(), attribute.name.end(), isNameCharacter)) {
      return malformed("'" + std::string(attribute.name) + "' is not an attribute name");
    }
    // A duplicate name is an error; the check is a linear find over the attributes read so far.
    if (list.find(attribute.name)) return malformed("attribute " + std::string(attribute.name) + " appears twice");
    rest.remove_prefix(equals + 1);

    size_t valueEnd = 0;
    if (rest.starts_with('"')) {
      // The search starts after the opening quote, and commas inside stay part of the value, as in
      // CODECS="avc1.4d401f,mp4a.40.2".
      const size_t closing = rest.find('"', 1);
      if (closing == std::string_view::npos) {
        return malformed("the quoted value of " + std::string(attribute.name) + " is not closed");
      }
      attribute.value = rest.substr(1, closing - 1);
      attribute.quoted = true;
      valueEnd = closing + 1;
    } else {
      // An unquoted value runs to the next comma or to the end of the text; "A=" leaves it empty.
      valueEnd = std::min(rest.find(','), rest.size());
      attribute.value = rest.substr(0, valueEnd);
      if (attribute.value.empty()) return malformed("attribute " + std::string(attribute.name) + " has an empty value");
      if (!std::all_of(attribute.value.begin(), attribute.value.end(), isUnquotedValueCharacter)) {
        return malformed("the value of " + std::string(attribute.name) + " holds a quote or a blank");
      }
    }
    list.add(attribute);
    rest.remove_prefix(valueEnd);

    if (rest.empty()) break;
    if (rest.front() != ',') {
      return malformed("a comma must follow the value of " + std::string(attribute.name));
    }
    rest.remove_prefix(1);
    // Rejects "A=1," instead of reading an empty attribute after the comma.
    if (rest.empty()) return malformed("the attribute list ends with a comma");
  }
  return list;
}

const HlsAttributeList::Attribute* HlsAttributeList::find(std::string_view name) const {
  const auto all = attributes();
  auto found = std::find_if(all.begin(), all.end(), [&](const Attribute& attribute) { return attribute.name == name; });
  return found == all.end() ? nullptr : &*found;
}

std::span<const HlsAttributeList::Attribute> HlsAttributeList::attributes() const {
  // A non-empty spilled_ holds every attribute, the first inline ones included.
  if (!spilled_.empty()) return spilled_;
  return std::span(inline_.data(), inlineCount_);
}

void HlsAttributeList::add(const Attribute& attribute) {
  if (spilled_.empty() && inlineCount_ < kInlineCapacity) {
    inline_[inlineCount_++] = attribute;
    return;
  }
  // On the first overflow all 16 inline slots are full and are copied over ahead of the new one,
  // so order is kept.
  if (spilled_.empty()) spilled_.assign(inline_.begin(), inline_.end());
  spilled_.push_back(attribute);
}

}  // namespace platform
