/*
 * Re-masks a content key under the device secret and stores it as a signed message. make draws a
 * random issue id, and that id together with the content id labels the mask, so contentKey must
 * rebuild the same label. sign serialises the key. open refuses malformed bytes and reports
 * authenticity separately, so a key from another device still opens, with authentic false.
 */
#include "platform/AVFoundation/KeySystem/PersistedContentKey.h"

#include "platform/AVFoundation/KeySystem/KeySystemCrypto.h"
#include "platform/AVFoundation/KeySystem/KeySystemMessage.h"

namespace platform {
namespace {

constexpr char kPersistedKeyTag[] = "PCK1";
constexpr size_t kIssueIdSize = 8;
constexpr size_t kPersistedKeySize = 16;

Data persistedKeyMaskLabel(const std::string& contentId, const Data& issueId) {
  std::vector<uint8_t> label{'p', 'c', 'k'};
  label.insert(label.end(), issueId.bytes().begin(), issueId.bytes().end());
  // The label is the issue id, then the content id. Changing this order in one place only would
  // make contentKey return other bytes.
  label.insert(label.end(), contentId.begin(), contentId.end());
  return Data(std::move(label));
}

}  // namespace

PersistedContentKey PersistedContentKey::make(std::string contentId, Data certificateHash, const Data& contentKey,
                                              std::string_view deviceSecret) {
  // A fresh random issue id gives each stored copy its own key stream, even for the same title and
  // key.
  Data issueId = KeySystemCrypto::randomBytes(kIssueIdSize);
  Data masked = KeySystemCrypto::mask(contentKey, deviceSecret, persistedKeyMaskLabel(contentId, issueId));
  return PersistedContentKey{std::move(contentId), std::move(certificateHash), std::move(issueId), std::move(masked)};
}

Data PersistedContentKey::contentKey(std::string_view deviceSecret) const {
  return KeySystemCrypto::mask(maskedContentKey, deviceSecret, persistedKeyMaskLabel(contentId, issueId));
}

Data PersistedContentKey::sign(std::string_view deviceSecret) const {
  return KeySystemMessage::encodeSigned(kPersistedKeyTag, {Data::fromString(contentId), certificateHash, issueId, maskedContentKey},
                                        deviceSecret);
}

std::optional<PersistedContentKey::Opened> PersistedContentKey::open(const Data& bytes, std::string_view deviceSecret) {
  auto fields = KeySystemMessage::decode(kPersistedKeyTag, bytes, 5);
  // Five fields: the four that sign writes, plus the HMAC. The issue id must be 8 bytes and the
  // masked key 16, and other lengths are refused before authenticity is checked.
  if (!fields || (*fields)[2].size() != kIssueIdSize || (*fields)[3].size() != kPersistedKeySize) return std::nullopt;
  PersistedContentKey key{(*fields)[0].toString(), (*fields)[1], (*fields)[2], (*fields)[3]};
  return Opened{std::move(key), KeySystemMessage::isAuthentic(kPersistedKeyTag, *fields, deviceSecret)};
}

}  // namespace platform
