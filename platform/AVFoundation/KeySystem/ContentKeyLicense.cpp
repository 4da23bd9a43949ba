/*
 * Makes, serialises and reads back licences of the simulated key system. issue derives the title's
 * content key from the server secret and masks it with a key stream bound to the request's nonce.
 * sign writes the fields as a tagged message ending in an HMAC. open decodes such bytes and
 * reports separately whether that HMAC checks out, so a forged but well-formed licence still
 * opens, with authentic false.
 */
#include "platform/AVFoundation/KeySystem/ContentKeyLicense.h"

#include "platform/AVFoundation/KeySystem/KeySystemCrypto.h"
#include "platform/AVFoundation/KeySystem/KeySystemMessage.h"

namespace platform {
namespace {

constexpr char kLicenseTag[] = "CKC1";
constexpr size_t kLicenseKeySize = 16;

Data licenceMaskLabel(const Data& nonce) {
  // Putting the nonce in the label gives each request its own key stream, so the same content key
  // is masked differently for every request.
  std::vector<uint8_t> label{'c', 'k', 'c'};
  label.insert(label.end(), nonce.bytes().begin(), nonce.bytes().end());
  return Data(std::move(label));
}

}  // namespace

Data ContentKeyLicense::contentKeyFor(const std::string& contentId, std::string_view serverSecret) {
  Data digest = KeySystemCrypto::hmacSha256(serverSecret, Data::fromString("content-key:" + contentId));
  // The first 16 of the 32 HMAC bytes form the key, so the same contentId and secret always give
  // the same key.
  return Data(std::vector<uint8_t>(digest.bytes().begin(), digest.bytes().begin() + kLicenseKeySize));
}

ContentKeyLicense ContentKeyLicense::issue(const ServerPlaybackContext& request, std::string_view serverSecret) {
  Data key = contentKeyFor(request.contentId, serverSecret);
  return ContentKeyLicense{request.certificateHash, request.contentId, request.nonce, request.persistentKeyRequested,
                           KeySystemCrypto::mask(key, serverSecret, licenceMaskLabel(request.nonce))};
}

Data ContentKeyLicense::contentKey(std::string_view serverSecret) const {
  // XOR with the same stream undoes the mask made in issue, so this returns the unmasked key.
  return KeySystemCrypto::mask(maskedContentKey, serverSecret, licenceMaskLabel(nonce));
}

Data ContentKeyLicense::sign(std::string_view serverSecret) const {
  return KeySystemMessage::encodeSigned(
      kLicenseTag,
      {certificateHash, Data::fromString(contentId), nonce, Data({persistable ? uint8_t{1} : uint8_t{0}}),
       maskedContentKey},
      serverSecret);
}

std::optional<ContentKeyLicense::Opened> ContentKeyLicense::open(const Data& bytes, std::string_view serverSecret) {
  // Six fields: the five that sign writes, plus the HMAC that encodeSigned appends.
  auto fields = KeySystemMessage::decode(kLicenseTag, bytes, 6);
  if (!fields) return std::nullopt;
  const Data& flag = (*fields)[3];
  // The flag must be one byte and the masked key 16 bytes, which keeps contentKey within the
  // 32-byte key stream of mask.
  if (flag.size() != 1 || (*fields)[4].size() != kLicenseKeySize) return std::nullopt;
  // Any flag byte other than 1 reads as not persistable.
  ContentKeyLicense license{(*fields)[0], (*fields)[1].toString(), (*fields)[2], flag.bytes()[0] == 1, (*fields)[4]};
  return Opened{std::move(license), KeySystemMessage::isAuthentic(kLicenseTag, *fields, serverSecret)};
}

}  // namespace platform
