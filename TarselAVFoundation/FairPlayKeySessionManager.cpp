/*
 * Runs FairPlay key requests of content key sessions through one shared list of pending licences.
 * Callers register an entry with startKeyRequest or renewKeyRequest, and the session then calls
 * back with a key request. That request is answered from a stored licence file or turned into a
 * server playback context, which the licence delegate sends off. The licence comes back through
 * setLicense or failRenewal under the inventory id; the waiting entry is taken out and its key
 * request answered, with offline keys written to disk. pendingRequests_ and renewing_ are touched
 * only inside queue()->sync, so none of these methods may be called from code already running on
 * queue().
 */
#include "TarselAVFoundation/FairPlayKeySessionManager.h"

#include <algorithm>

#include "TarselAVFoundation/DownloadStore.h"
#include "platform/AVFoundation/AVContentKeyResponse.h"
#include "platform/AVFoundation/AVStreamingContentKeyOptions.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/URL.h"

namespace tarsel {
namespace {

using platform::AVContentKeyRequest;
using platform::AVContentKeySession;
using platform::Data;
using platform::Error;
using platform::ErrorPtr;

// The code tells the failing step apart within a domain: KeyRetrieval 1 is a missing certificate
// or inventory id, KeyRetrieval 2 is missing SPC data or a failed key conversion, LicenseRenewal 1
// is a licence that is not base64, and -1 is a given-up renewal.
constexpr char kLicenseDeserializationDomain[] = "LicenseDeserialization";
constexpr char kKeyRetrievalDomain[] = "KeyRetrieval";
constexpr char kLicenseRenewalDomain[] = "LicenseRenewal";
// A persistable key unlocks the title: only its owner may read the file, as with the user defaults.
constexpr int kLicenseFilePermissions = 0600;

// Writes key to the file at location with owner-only permissions; a non-null result is the write's
// error, which callers log or pass on to failLicense.
ErrorPtr writeLicenseFile(const platform::URL& location, const Data& key) {
  return platform::FileManager::defaultManager().write(location.path(), key, true, kLicenseFilePermissions);
}

// Wraps licence or persistable-key bytes as the FairPlay response that a key request accepts.
std::shared_ptr<platform::AVContentKeyResponse> keyResponse(const Data& data) {
  return platform::AVContentKeyResponse::contentKeyResponseWithFairPlayStreamingKeyResponseData(data);
}

}  // namespace

// Shared by every manager, so one manager's sync call waits behind another's.
std::shared_ptr<platform::DispatchQueue> FairPlayKeySessionManager::queue() {
  // Never destroyed: session callbacks may still arrive on other threads while the process exits.
  static const auto* queue = new std::shared_ptr<platform::DispatchQueue>(
      platform::DispatchQueue::make("com.orvane.FairPlayKeySessionManager"));
  return *queue;
}

std::optional<std::string> FairPlayKeySessionManager::contentId(const std::string& keyIdentifier) {
  auto url = platform::URL::fromString(keyIdentifier);
  if (!url) return std::nullopt;
  return url->host() + url->path();
}

// lock() yields null once the delegate is gone, and each caller then skips the call; the mutex is
// released before the caller uses the result.
std::shared_ptr<FairPlayLicenseDelegate> FairPlayKeySessionManager::licenseRequestDelegate() const {
  std::lock_guard lock(delegateMutex_);
  return licenseRequestDelegate_.lock();
}

void FairPlayKeySessionManager::setLicenseRequestDelegate(std::weak_ptr<FairPlayLicenseDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  licenseRequestDelegate_ = std::move(delegate);
}

// Returns a copy taken inside queue(), so callers read it without the list changing under them.
std::vector<PendingLicenseData> FairPlayKeySessionManager::pendingRequests() const {
  return queue()->sync([this] { return pendingRequests_; });
}

// Needs the manager to be owned by a shared_ptr, since shared_from_this throws otherwise.
// Callbacks arrive on a queue of the session, not on queue(), so their sync calls into queue() do
// not wait on themselves.
std::shared_ptr<AVContentKeySession> FairPlayKeySessionManager::createContentKeySession() {
  auto session = AVContentKeySession::make(platform::kAVContentKeySystemFairPlayStreaming);
  session->setDelegate(std::static_pointer_cast<FairPlayKeySessionManager>(shared_from_this()),
                       platform::DispatchQueue::make("LicenseDelegateQueue"));
  return session;
}

void FairPlayKeySessionManager::removeKeySession(const std::shared_ptr<AVContentKeySession>& session) {
  // Entries of this session also drop their renewal marks, so a later request for the same id
  // reads its stored licence again.
  queue()->sync([&] {
    std::erase_if(pendingRequests_, [&](const PendingLicenseData& entry) {
      if (entry.keySession != session) return false;
      if (entry.inventoryId) renewing_.erase(*entry.inventoryId);
      return true;
    });
  });
  // Detached after the sync returns, so the session is not called into while queue() is held.
  session->setDelegate({}, nullptr);
}

void FairPlayKeySessionManager::registerPendingLicense(PendingLicenseData pendingLicense) {
  queue()->sync([&] { pendingRequests_.push_back(std::move(pendingLicense)); });
}

void FairPlayKeySessionManager::startKeyRequest(PendingLicenseData pendingLicense) {
  // Session and identifier are copied first because pendingLicense is moved into the list next; a
  // missing inventory id sends an empty Value as the identifier.
  auto session = pendingLicense.keySession;
  platform::Value identifier = pendingLicense.inventoryId ? platform::Value(*pendingLicense.inventoryId) : platform::Value();
  registerPendingLicense(std::move(pendingLicense));
  // Without a session the entry is only registered and waits for a later key request.
  if (session) session->processContentKeyRequest(std::move(identifier), std::nullopt);
}

void FairPlayKeySessionManager::renewKeyRequest(PendingLicenseData pendingLicense) {
  // The old key stays in its file until the new one replaces it, so a failed renewal keeps it.
  if (pendingLicense.inventoryId) queue()->sync([&] { renewing_.insert(*pendingLicense.inventoryId); });
  startKeyRequest(std::move(pendingLicense));
}

void FairPlayKeySessionManager::updatePendingRequest(const std::shared_ptr<AVContentKeySession>& session,
                                                     const PendingLicenseData& pendingLicense) {
  queue()->sync([&] {
    // Only entries with a session match, so a null session never updates anything, and without any
    // match the call changes nothing.
    auto found = std::find_if(pendingRequests_.begin(), pendingRequests_.end(), [&](const PendingLicenseData& entry) {
      return entry.keySession && entry.keySession == session && entry.inventoryId == pendingLicense.inventoryId;
    });
    if (found == pendingRequests_.end()) {
      // Fallback for the entry that was registered before its key's identifier was known.
      found = std::find_if(pendingRequests_.begin(), pendingRequests_.end(), [&](const PendingLicenseData& entry) {
        return entry.keySession && entry.keySession == session && !entry.inventoryId;
      });
    }
    if (found != pendingRequests_.end()) *found = pendingLicense;
  });
}

std::optional<PendingLicenseData> FairPlayKeySessionManager::pendingLicenseForKey(
    const std::shared_ptr<AVContentKeySession>& session, const std::string& inventoryId) {
  // Walks the session's entries in order, and the first that either has inventoryId or has no id
  // yet is returned as it is; an id-less entry listed before a matching one therefore wins.
  return queue()->sync([&]() -> std::optional<PendingLicenseData> {
    const PendingLicenseData* template_ = nullptr;
    for (const auto& entry : pendingRequests_) {
      if (!entry.keySession || entry.keySession != session) continue;
      if (entry.inventoryId == inventoryId) return entry;
      if (!entry.inventoryId) return entry;
      // The first entry of the session with another id becomes the template for a new one.
      if (!template_) template_ = &entry;
    }
    if (!template_) return std::nullopt;
    // Another key of a session that already waits for one: it gets an entry of its own.
    PendingLicenseData added = *template_;
    added.inventoryId = inventoryId;
    // The copy keeps every other field, such as the session, URLs, certificate and offline flag,
    // but starts without a licence name or key request, so requestSPC treats it as not yet
    // waiting.
    added.licenseName.reset();
    added.keyRequest.reset();
    pendingRequests_.push_back(added);
    return added;
  });
}

std::optional<PendingLicenseData> FairPlayKeySessionManager::pendingLicense(
    const std::shared_ptr<AVContentKeySession>& session) const {
  // The first entry of the session, whatever its key; here it only decides whether the session is
  // offline.
  return queue()->sync([&]() -> std::optional<PendingLicenseData> {
    for (const auto& entry : pendingRequests_) {
      if (entry.keySession && entry.keySession == session) return entry;
    }
    return std::nullopt;
  });
}

std::optional<PendingLicenseData> FairPlayKeySessionManager::takeWaitingLicense(const std::string& requestId) {
  bool sessionDone = false;
  auto taken = queue()->sync([&]() -> std::optional<PendingLicenseData> {
    // The first entry with requestId decides: when it holds no key request yet, nothing is taken,
    // since no licence was asked for it.
    auto found = std::find_if(pendingRequests_.begin(), pendingRequests_.end(),
                              [&](const PendingLicenseData& entry) { return entry.inventoryId == requestId; });
    if (found == pendingRequests_.end() || !found->keyRequest) return std::nullopt;
    PendingLicenseData entry = *found;
    // Taken in the same step as the lookup, so a licence arriving twice is applied once; the
    // session's other keys keep waiting for theirs.
    pendingRequests_.erase(found);
    renewing_.erase(requestId);
    // The session is done once no entry of it remains in the list.
    sessionDone = entry.keySession && std::none_of(pendingRequests_.begin(), pendingRequests_.end(),
                                                   [&](const PendingLicenseData& other) {
                                                     return other.keySession == entry.keySession;
                                                   });
    return entry;
  });
  // Detached outside the sync so the session is not called while queue() is held; taken is always
  // set when sessionDone is true.
  if (sessionDone) taken->keySession->setDelegate({}, nullptr);
  return taken;
}

void FairPlayKeySessionManager::didProvideContentKeyRequest(const std::shared_ptr<AVContentKeySession>& session,
                                                            const std::shared_ptr<AVContentKeyRequest>& keyRequest) {
  // Offline sessions answer by asking for a persistable key request, which comes back through
  // didProvidePersistableContentKeyRequest; all other requests are handled here at once.
  if (!respondPersistableIfOffline(session, keyRequest)) handlePersistableKeyRequest(session, keyRequest);
}

void FairPlayKeySessionManager::didProvidePersistableContentKeyRequest(
    const std::shared_ptr<AVContentKeySession>& session,
    const std::shared_ptr<platform::AVPersistableContentKeyRequest>& keyRequest) {
  handlePersistableKeyRequest(session, keyRequest);
}

bool FairPlayKeySessionManager::respondPersistableIfOffline(const std::shared_ptr<AVContentKeySession>& session,
                                                            const std::shared_ptr<AVContentKeyRequest>& keyRequest) {
  // Judged from the session's first entry, so a session without entries counts as online.
  auto entry = pendingLicense(session);
  if (!entry || !entry->isOffline) return false;
  keyRequest->respondByRequestingPersistableContentKeyRequest();
  return true;
}

void FairPlayKeySessionManager::handlePersistableKeyRequest(const std::shared_ptr<AVContentKeySession>& session,
                                                            const std::shared_ptr<AVContentKeyRequest>& keyRequest) {
  const platform::Value& identifier = keyRequest->identifier();
  std::optional<std::string> contentIdentifier;
  // A non-string identifier, or one that is not a URL, leaves contentIdentifier empty and fails
  // with LicenseDeserialization 1.
  if (identifier.isString()) contentIdentifier = contentId(identifier.asString());
  if (!contentIdentifier) {
    keyRequest->processContentKeyResponseError(Error::make(kLicenseDeserializationDomain, 1));
    return;
  }
  // May append a new entry for this key, copied from another entry of the session.
  auto entry = pendingLicenseForKey(session, *contentIdentifier);
  platform::NSLog("Requested offline content key for " + *contentIdentifier);
  // An id being renewed must get a new licence, so its stored one is not read.
  const bool renewing = queue()->sync([&] { return renewing_.count(*contentIdentifier) > 0; });
  if (entry && entry->isOffline && !renewing) {
    // When no stored licence is found, the request goes on to the licence server below like a
    // first download.
    if (auto stored = DownloadStore::readLicense(*contentIdentifier, entry->assetUrl.absoluteString())) {
      platform::NSLog("Found existing offline license for " + *contentIdentifier);
      keyRequest->processContentKeyResponse(keyResponse(*stored));
      return;
    }
  }
  if (!entry) {
    keyRequest->processContentKeyResponseError(Error::make(kLicenseDeserializationDomain, 1));
    return;
  }
  platform::NSLog("Found pending offline request for " + *contentIdentifier);
  // Ties the entry to this key and gives it a licence file name only once; the update stores both
  // before requestSPC runs.
  entry->inventoryId = *contentIdentifier;
  if (!entry->licenseName) entry->licenseName = DownloadStore::newLicenseFileName();
  updatePendingRequest(session, *entry);
  requestSPC(session, keyRequest, std::move(*entry));
}

void FairPlayKeySessionManager::requestSPC(const std::shared_ptr<AVContentKeySession>& session,
                                           const std::shared_ptr<AVContentKeyRequest>& keyRequest,
                                           PendingLicenseData pendingLicense) {
  std::optional<Data> certificate;
  // Invalid base64 leaves certificate empty, which fails with KeyRetrieval 1 just like a missing
  // certificate.
  if (pendingLicense.certificateString) certificate = Data::fromBase64(*pendingLicense.certificateString);
  if (!certificate || !pendingLicense.inventoryId) {
    keyRequest->processContentKeyResponseError(Error::make(kKeyRetrievalDomain, 1));
    return;
  }
  // A key request of this licence already waits for it.
  if (pendingLicense.keyRequest) return;
  const std::string inventoryId = *pendingLicense.inventoryId;
  // Offline entries record their licence file name for the asset and id before the licence is
  // asked for.
  if (pendingLicense.isOffline && pendingLicense.licenseName) {
    DownloadStore::saveLicenseName(pendingLicense.assetUrl.absoluteString(), inventoryId, *pendingLicense.licenseName);
  }
  // Set and stored before the SPC is made, so that takeWaitingLicense, which only takes entries
  // holding a key request, finds the entry when the licence returns.
  pendingLicense.keyRequest = keyRequest;
  updatePendingRequest(session, pendingLicense);

  std::optional<platform::Dictionary> options;
  if (pendingLicense.isOffline) {
    options = platform::Dictionary{{platform::kAVAssetResourceLoadingRequestStreamingContentKeyRequestRequiresPersistentKey, true}};
  }
  // The callback holds the manager weakly; if the manager is gone by then, the request fails with
  // KeyRetrieval 2.
  std::weak_ptr<FairPlayKeySessionManager> weakSelf = std::static_pointer_cast<FairPlayKeySessionManager>(shared_from_this());
  const std::string licenseUri = pendingLicense.licenseUrl.absoluteString();
  keyRequest->makeStreamingContentKeyRequestData(
      *certificate, Data::fromString(inventoryId), options,
      [weakSelf, keyRequest, inventoryId, licenseUri](std::optional<Data> data, ErrorPtr error) {
        if (error) {
          keyRequest->processContentKeyResponseError(error);
          return;
        }
        auto self = weakSelf.lock();
        if (!self || !data) {
          keyRequest->processContentKeyResponseError(Error::make(kKeyRetrievalDomain, 2));
          return;
        }
        if (auto delegate = self->licenseRequestDelegate()) {
          // The inventory id is passed as the request id too, so setLicense and failRenewal are
          // called with the inventory id. Without a delegate nothing is sent and the entry keeps
          // waiting.
          delegate->makeLicenseRequest(inventoryId, data->base64EncodedString(), inventoryId, licenseUri);
        }
      });
}

void FairPlayKeySessionManager::setLicense(const std::string& requestId, const std::string& license) {
  // The entry is taken before decoding, so a licence for an id that is not waiting, or one
  // delivered twice, has no effect.
  auto entry = takeWaitingLicense(requestId);
  if (!entry) return;
  auto licenseData = Data::fromBase64(license);
  if (!licenseData) {
    platform::NSLog("setLicense could not base64 decode the license");
    // The entry is already out of the list, so the key request is failed and the delegate told
    // rather than left open.
    failLicense(*entry, Error::make(kLicenseRenewalDomain, 1));
    return;
  }
  platform::NSLog("setLicense: " + std::to_string(licenseData->size()) + " bytes");
  // Online keys take the licence as it is; offline ones are first turned into a persistable key
  // and stored.
  if (!entry->isOffline) {
    entry->keyRequest->processContentKeyResponse(keyResponse(*licenseData));
    return;
  }
  // Offline licences are applied only when the waiting request is a persistable one.
  if (auto persistable = std::dynamic_pointer_cast<platform::AVPersistableContentKeyRequest>(entry->keyRequest)) {
    storePersistableKey(*entry, persistable, requestId, *licenseData);
  }
}

void FairPlayKeySessionManager::storePersistableKey(
    const PendingLicenseData& pendingLicense, const std::shared_ptr<platform::AVPersistableContentKeyRequest>& keyRequest,
    const std::string& requestId, const Data& license) {
  // Turns the key vendor's licence into persistable key bytes; on failure the result carries an
  // error, which may be empty.
  auto persistableKey = keyRequest->persistableContentKeyFromKeyVendorResponse(license);
  // The file location is looked up from requestId, which is the inventory id, and from the asset
  // URL.
  auto location = DownloadStore::licenseFileURL(requestId, pendingLicense.assetUrl.absoluteString());
  if (!location) {
    platform::NSLog("setLicense could not find licenseLocation for inventoryId: " + requestId);
    // Without a place for the key the download cannot finish: say so instead of leaving the request open.
    failLicense(pendingLicense, Error::make(platform::kNSCocoaErrorDomain, platform::kNSFileNoSuchFileError));
    return;
  }
  ErrorPtr error;
  if (persistableKey) {
    // The file is written before the request is answered, so a failed write fails the request
    // instead of using a key that was not stored.
    error = writeLicenseFile(*location, *persistableKey);
  } else {
    // A failed conversion without its own error still fails, with KeyRetrieval 2.
    error = persistableKey.error() ? persistableKey.error() : Error::make(kKeyRetrievalDomain, 2);
  }
  if (!error) {
    keyRequest->processContentKeyResponse(keyResponse(*persistableKey));
    return;
  }
  platform::NSLog("Error found: " + error->localizedDescription());
  failLicense(pendingLicense, error);
}

void FairPlayKeySessionManager::failRenewal(const std::string& requestId) {
  auto entry = takeWaitingLicense(requestId);
  // Ids that are not waiting with a key request are ignored.
  if (entry) failLicense(*entry, Error::make(kLicenseRenewalDomain, -1));
}

void FairPlayKeySessionManager::failLicense(const PendingLicenseData& pendingLicense, const ErrorPtr& error) {
  // keyRequest is not null here: every caller's entry came from takeWaitingLicense, which only
  // returns entries holding one.
  pendingLicense.keyRequest->processContentKeyResponseError(error);
  if (auto delegate = licenseRequestDelegate()) delegate->licenseRequestFailed(pendingLicense.assetUrl.absoluteString(), error);
}

void FairPlayKeySessionManager::didUpdatePersistableContentKey(const std::shared_ptr<AVContentKeySession>&,
                                                               const Data& persistableContentKey,
                                                               const platform::Value& keyIdentifier) {
  // The session's updated key overwrites the file found from the content id alone; non-string or
  // non-URL identifiers are ignored.
  if (!keyIdentifier.isString()) return;
  auto contentIdentifier = contentId(keyIdentifier.asString());
  auto location = contentIdentifier ? DownloadStore::licenseFileURL(*contentIdentifier) : std::nullopt;
  if (!location) {
    platform::NSLog("Updated persistable key dropped: no licenseLocation for inventoryId: " +
                    contentIdentifier.value_or(std::string()));
    return;
  }
  // A write failure is only logged, and no request is answered here.
  if (ErrorPtr error = writeLicenseFile(*location, persistableContentKey)) {
    platform::NSLog("Error found: " + error->localizedDescription());
  }
}

}  // namespace tarsel
