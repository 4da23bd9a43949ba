/*
 * Converts a server playback context to a tagged four-field key system message and back. Parse
 * accepts the bytes only when the tag and field count match and each fixed-size field has its
 * size. A context with a 32-byte hash and a 16-byte nonce therefore round-trips unchanged.
 */
#include "platform/AVFoundation/KeySystem/ServerPlaybackContext.h"

#include "platform/AVFoundation/KeySystem/KeySystemMessage.h"

namespace platform {
namespace {

constexpr char kContextTag[] = "SPC1";
constexpr size_t kHashSize = 32;
constexpr size_t kContextNonceSize = 16;

}  // namespace

Data ServerPlaybackContext::serialize() const {
  return KeySystemMessage::encode(
      kContextTag, {certificateHash, Data::fromString(contentId), nonce, Data({persistentKeyRequested ? uint8_t{1} : uint8_t{0}})});
}

std::optional<ServerPlaybackContext> ServerPlaybackContext::parse(const Data& bytes) {
  auto fields = KeySystemMessage::decode(kContextTag, bytes, 4);
  if (!fields) return std::nullopt;
  const Data& flag = (*fields)[3];
  // The flag must be exactly one byte holding 0 or 1, as serialize writes it; a byte of 2, say,
  // rejects the bytes rather than reading as true.
  if ((*fields)[0].size() != kHashSize || (*fields)[2].size() != kContextNonceSize || flag.size() != 1 || flag.bytes()[0] > 1) {
    return std::nullopt;
  }
  return ServerPlaybackContext{(*fields)[0], (*fields)[1].toString(), (*fields)[2], flag.bytes()[0] == 1};
}

}  // namespace platform
