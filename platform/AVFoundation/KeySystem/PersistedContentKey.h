#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Foundation/Data.h"

namespace platform {

// A persistable content key: the content key of a licence, re-masked and authenticated under the
// device's own secret, so it opens on this device only.
struct PersistedContentKey {
  std::string contentId;
  Data certificateHash;
  Data issueId;  // fresh for every key made, so an updated key differs from the one it replaces
  Data maskedContentKey;

  static PersistedContentKey make(std::string contentId, Data certificateHash, const Data& contentKey,
                                  std::string_view deviceSecret);

  Data contentKey(std::string_view deviceSecret) const;
  Data sign(std::string_view deviceSecret) const;

  struct Opened;
  // The key in bytes and whether this device made it; none when the bytes are no persistable key.
  static std::optional<Opened> open(const Data& bytes, std::string_view deviceSecret);
};

struct PersistedContentKey::Opened {
  PersistedContentKey key;
  bool authentic = false;
};

}  // namespace platform
