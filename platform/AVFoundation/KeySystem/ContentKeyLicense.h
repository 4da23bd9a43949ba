#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Foundation/Data.h"
#include "platform/AVFoundation/KeySystem/ServerPlaybackContext.h"

namespace platform {

// The licence (CKC) that the licence server makes for one key request: bound to its certificate,
// title and nonce, carrying the title's content key masked for that request.
struct ContentKeyLicense {
  Data certificateHash;
  std::string contentId;
  Data nonce;
  bool persistable = false;
  Data maskedContentKey;

  // The licence that answers request, under the server's secret.
  static ContentKeyLicense issue(const ServerPlaybackContext& request, std::string_view serverSecret);
  // The title's content key as the server derives it.
  static Data contentKeyFor(const std::string& contentId, std::string_view serverSecret);

  Data contentKey(std::string_view serverSecret) const;
  // The licence bytes, authenticated under the server's secret.
  Data sign(std::string_view serverSecret) const;

  struct Opened;
  // The licence in bytes and whether it is authentic under serverSecret; none when malformed.
  static std::optional<Opened> open(const Data& bytes, std::string_view serverSecret);
};

struct ContentKeyLicense::Opened {
  ContentKeyLicense license;
  bool authentic = false;
};

}  // namespace platform
