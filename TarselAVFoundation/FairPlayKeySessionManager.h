#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TarselAVFoundation/FairPlayLicenseDelegate.h"
#include "TarselAVFoundation/PendingLicenseData.h"
#include "platform/AVFoundation/AVContentKeySession.h"
#include "platform/AVFoundation/AVContentKeySessionDelegate.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/NSObject.h"

namespace tarsel {

// Obtains persistable content keys through content key sessions, for downloads and for playback of
// downloaded copies: answers a key request from its licence file, or asks the licence delegate for a
// licence and stores the persistable key made from it.
class FairPlayKeySessionManager : public platform::NSObject, public platform::AVContentKeySessionDelegate {
 public:
  FairPlayKeySessionManager() = default;

  // The process-wide serial queue "com.orvane.FairPlayKeySessionManager", used only with sync; every
  // manager's pendingRequests live on it.
  static std::shared_ptr<platform::DispatchQueue> queue();

  // The content identifier of a key identifier: host and decoded path of it read as a URL; none when
  // it is not a URL.
  static std::optional<std::string> contentId(const std::string& keyIdentifier);

  std::shared_ptr<FairPlayLicenseDelegate> licenseRequestDelegate() const;
  void setLicenseRequestDelegate(std::weak_ptr<FairPlayLicenseDelegate> delegate);
  // A copy of the keys being obtained, in order of registration.
  std::vector<PendingLicenseData> pendingRequests() const;

  // A new FairPlayStreaming session that calls this manager on its own "LicenseDelegateQueue".
  std::shared_ptr<platform::AVContentKeySession> createContentKeySession();
  // Forgets every pending licence of session and detaches the session from this manager.
  void removeKeySession(const std::shared_ptr<platform::AVContentKeySession>& session);
  void registerPendingLicense(PendingLicenseData pendingLicense);
  // Registers the entry, then asks its session for the key of its inventory id.
  void startKeyRequest(PendingLicenseData pendingLicense);
  // Starts the key request again, bypassing the inventory id's licence file, which the new key replaces.
  void renewKeyRequest(PendingLicenseData pendingLicense);
  // Replaces the entry of session for pendingLicense's inventory id (else its entry without one).
  void updatePendingRequest(const std::shared_ptr<platform::AVContentKeySession>& session,
                            const PendingLicenseData& pendingLicense);

  // Applies the base64 licence to the key waiting under the inventory id requestId; other ids are ignored.
  void setLicense(const std::string& requestId, const std::string& license);
  // Gives up the key waiting under the inventory id requestId.
  void failRenewal(const std::string& requestId);

  void didProvideContentKeyRequest(const std::shared_ptr<platform::AVContentKeySession>& session,
                                   const std::shared_ptr<platform::AVContentKeyRequest>& keyRequest) override;
  void didProvidePersistableContentKeyRequest(
      const std::shared_ptr<platform::AVContentKeySession>& session,
      const std::shared_ptr<platform::AVPersistableContentKeyRequest>& keyRequest) override;
  void didUpdatePersistableContentKey(const std::shared_ptr<platform::AVContentKeySession>& session,
                                      const platform::Data& persistableContentKey,
                                      const platform::Value& keyIdentifier) override;

 private:
  bool respondPersistableIfOffline(const std::shared_ptr<platform::AVContentKeySession>& session,
                                   const std::shared_ptr<platform::AVContentKeyRequest>& keyRequest);
  void handlePersistableKeyRequest(const std::shared_ptr<platform::AVContentKeySession>& session,
                                   const std::shared_ptr<platform::AVContentKeyRequest>& keyRequest);
  void requestSPC(const std::shared_ptr<platform::AVContentKeySession>& session,
                  const std::shared_ptr<platform::AVContentKeyRequest>& keyRequest, PendingLicenseData pendingLicense);
  // Stores the persistable key made from license and answers the key request with it.
  void storePersistableKey(const PendingLicenseData& pendingLicense,
                           const std::shared_ptr<platform::AVPersistableContentKeyRequest>& keyRequest,
                           const std::string& requestId, const platform::Data& license);
  // Fails the entry's key request with error and tells the licence delegate.
  void failLicense(const PendingLicenseData& pendingLicense, const platform::ErrorPtr& error);
  // Takes the entry of requestId that holds a key request out of the list, with its whole session.
  std::optional<PendingLicenseData> takeWaitingLicense(const std::string& requestId);

  std::optional<PendingLicenseData> pendingLicense(const std::shared_ptr<platform::AVContentKeySession>& session) const;
  // The entry of session for the key inventoryId: its own, the session's entry still without a key,
  // or a new one made from another entry of the session.
  std::optional<PendingLicenseData> pendingLicenseForKey(const std::shared_ptr<platform::AVContentKeySession>& session,
                                                         const std::string& inventoryId);

  mutable std::mutex delegateMutex_;  // guards licenseRequestDelegate_; never held while calling out
  std::weak_ptr<FairPlayLicenseDelegate> licenseRequestDelegate_;
  std::vector<PendingLicenseData> pendingRequests_;  // confined to queue()
  std::set<std::string> renewing_;                   // inventory ids being renewed; confined to queue()
};

}  // namespace tarsel
