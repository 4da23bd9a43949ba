#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

namespace tarsel {

// What a group watches; travels between the devices of the group.
struct SharePlayVideo {
  std::optional<std::string> imageUri;
  std::optional<std::string> editLanguage;
  std::string sessionIdentifier;
  std::optional<std::string> subtitle;
  std::optional<std::string> title;
  platform::URL url;

  // Keyed form, fields in order; absent optionals are left out.
  platform::Value encode() const;
  // None when sessionIdentifier or url is missing or malformed, or an optional field is not a string.
  static std::optional<SharePlayVideo> decode(const platform::Value& encoded);

  bool operator==(const SharePlayVideo&) const = default;
};

}  // namespace tarsel

template <>
struct std::hash<tarsel::SharePlayVideo> {
  size_t operator()(const tarsel::SharePlayVideo& video) const;
};
