/*
 * Simulates the platform key system. makeKeyRequestData builds a context holding a hash of the app
 * certificate and a fresh random nonce. The licence that answers it comes back through
 * checkLicense, which opens it under the licence server secret and matches it against that
 * context, recording its nonce once it passes so it cannot be accepted again until relaunch.
 * Persistable keys are sealed under the device secret; acceptContentKeyResponse tries that form
 * before a licence, and updatedPersistableContentKey reseals one. Settings, used nonces and queued
 * faults share one mutex, held only briefly in each call.
 */
#include "platform/AVFoundation/SimulatedKeySystem.h"

#include "platform/AVFoundation/AVError.h"
#include "platform/Foundation/URL.h"
#include "platform/AVFoundation/KeySystem/ContentKeyLicense.h"
#include "platform/AVFoundation/KeySystem/KeySystemCrypto.h"
#include "platform/AVFoundation/KeySystem/PersistedContentKey.h"

namespace platform {
namespace {

constexpr std::string_view kCertificateTag = "SIMCERT1";
constexpr size_t kKeySystemNonceSize = 16;

// The certificate must start with the tag and carry at least one more byte, so the tag alone, as
// made from an empty identity, is rejected.
bool isApplicationCertificate(const Data& certificate) {
  const std::string text = certificate.toString();
  return text.size() > kCertificateTag.size() && text.compare(0, kCertificateTag.size(), kCertificateTag) == 0;
}

}  // namespace

SimulatedKeySystem& SimulatedKeySystem::shared() {
  // Allocated once and never destroyed, so it stays usable during static destruction.
  static auto* keySystem = new SimulatedKeySystem();
  return *keySystem;
}

Data SimulatedKeySystem::makeApplicationCertificate(std::string_view identity) {
  return Data::fromString(std::string(kCertificateTag) + std::string(identity));
}

std::string SimulatedKeySystem::contentIdOfKeyIdentifier(const std::string& keyIdentifier) {
  auto url = URL::fromString(keyIdentifier);
  // When the identifier parses as a URL, host and path are joined as they are, e.g. host "x" and
  // path "/y" give "x/y"; otherwise the identifier itself is the title.
  return url ? url->host() + url->path() : keyIdentifier;
}

SimulatedKeySystem::Settings SimulatedKeySystem::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void SimulatedKeySystem::setSettings(Settings settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

void SimulatedKeySystem::injectKeyRequestDataFault(KeyRequestDataFault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

// Settings, and with them the device secret, are kept, so persisted keys still open after a
// relaunch.
void SimulatedKeySystem::relaunch() {
  std::lock_guard lock(mutex_);
  usedNonces_.clear();
  faults_.clear();
}

void SimulatedKeySystem::reset() {
  // relaunch and setSettings each take the lock themselves, so reset must not hold it.
  relaunch();
  setSettings(Settings());
}

Result<ServerPlaybackContext> SimulatedKeySystem::makeKeyRequestData(const Data& applicationCertificate,
                                                                     const Data& contentIdentifier,
                                                                     bool persistentKeyRequested) {
  {
    std::lock_guard lock(mutex_);
    // Faults are used one per call in the order injected, before the certificate is checked, so a
    // fault applies even to a bad certificate.
    if (!faults_.empty()) {
      KeyRequestDataFault fault = faults_.front();
      faults_.pop_front();
      // An empty ErrorPtr is how a fault of the noData kind reports neither data nor error.
      if (fault == KeyRequestDataFault::noData) return ErrorPtr();
      return AVError::make(AVError::Code::keyRequestDataFailed);
    }
  }
  if (!isApplicationCertificate(applicationCertificate)) {
    return AVError::make(AVError::Code::invalidApplicationCertificate);
  }
  // Only a hash of the certificate is kept; checkLicense compares the licence's hash with it.
  return ServerPlaybackContext{KeySystemCrypto::sha256(applicationCertificate), contentIdentifier.toString(),
                               KeySystemCrypto::randomBytes(kKeySystemNonceSize), persistentKeyRequested};
}

Result<ContentKeyLicense> SimulatedKeySystem::checkLicense(const ServerPlaybackContext& request, const Data& license,
                                                          bool persistableRequired) {
  auto fail = [](AVError::Code code) -> Result<ContentKeyLicense> { return AVError::make(code); };
  // settings() locks and returns a copy, so the secret is read before the lock below; calling it
  // with mutex_ held would deadlock, as std::mutex is not recursive.
  auto opened = ContentKeyLicense::open(license, settings().licenseServerSecret);
  // The first failing check is reported, in this order: format, authenticity, certificate, title,
  // persistability, replay, then nonce.
  if (!opened) return fail(AVError::Code::malformedContentKeyResponse);
  if (!opened->authentic) return fail(AVError::Code::contentKeyResponseNotAuthentic);
  const ContentKeyLicense& ckc = opened->license;
  if (ckc.certificateHash != request.certificateHash) return fail(AVError::Code::contentKeyForOtherCertificate);
  if (ckc.contentId != request.contentId) return fail(AVError::Code::contentKeyForOtherContent);
  if (persistableRequired && !ckc.persistable) return fail(AVError::Code::contentKeyNotPersistable);
  std::lock_guard lock(mutex_);
  // Replay is checked before the nonce match, so a used licence offered against a newer request
  // reports replayed. The lock spans check and insert, so two concurrent calls cannot both accept
  // one licence, and the nonce is recorded only after every check passes.
  if (usedNonces_.count(ckc.nonce.bytes())) return fail(AVError::Code::contentKeyReplayed);
  if (ckc.nonce != request.nonce) return fail(AVError::Code::contentKeyForOtherRequest);
  usedNonces_.insert(ckc.nonce.bytes());
  return ckc;
}

ErrorPtr SimulatedKeySystem::acceptContentKeyResponse(const std::optional<ServerPlaybackContext>& request,
                                                      const std::string& expectedContentId, const Data& response) {
  if (response.empty()) return AVError::make(AVError::Code::noContentKeyResponse);
  // A response that opens as a persisted key is judged only as one and never as a licence; one
  // sealed by another device opens but is not authentic.
  if (auto persisted = PersistedContentKey::open(response, settings().deviceSecret)) {
    if (!persisted->authentic) return AVError::make(AVError::Code::persistableKeyFromOtherDevice);
    if (persisted->key.contentId != expectedContentId) return AVError::make(AVError::Code::contentKeyForOtherContent);
    return nullptr;
  }
  // Only a licence needs the request, so a persisted key is accepted even without key request
  // data.
  if (!request) return AVError::make(AVError::Code::noKeyRequestData);
  auto checked = checkLicense(*request, response, false);
  return checked ? nullptr : checked.error();
}

Result<Data> SimulatedKeySystem::makePersistableContentKey(const std::optional<ServerPlaybackContext>& request,
                                                           const Data& license) {
  if (!request) return AVError::make(AVError::Code::noKeyRequestData);
  auto checked = checkLicense(*request, license, true);
  RETURN_IF_FAILED(checked);
  // One copy of the settings supplies both secrets below, so a concurrent setSettings cannot mix
  // them within one key.
  Settings current = settings();
  // The content key is recovered from the licence under the licence server secret and resealed
  // under the device secret.
  PersistedContentKey key = PersistedContentKey::make(checked->contentId, checked->certificateHash,
                                                      checked->contentKey(current.licenseServerSecret),
                                                      current.deviceSecret);
  return key.sign(current.deviceSecret);
}

std::optional<Data> SimulatedKeySystem::updatedPersistableContentKey(const Data& key) {
  Settings current = settings();
  auto opened = PersistedContentKey::open(key, current.deviceSecret);
  if (!opened || !opened->authentic) return std::nullopt;
  const PersistedContentKey& old = opened->key;
  // Unsealing and resealing under the same current device secret keeps the title, certificate and
  // content key of the old key.
  return PersistedContentKey::make(old.contentId, old.certificateHash, old.contentKey(current.deviceSecret),
                                   current.deviceSecret)
      .sign(current.deviceSecret);
}

}  // namespace platform
