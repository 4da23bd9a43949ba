#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVContentKeyRecipient.h"
#include "platform/AVFoundation/AVContentKeyRequest.h"
#include "platform/AVFoundation/AVContentKeySessionDelegate.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

inline constexpr char kAVContentKeySystemFairPlayStreaming[] = "FairPlayStreaming";

// Obtains content keys of one key system for its recipients and the app, through its delegate.
class AVContentKeySession : public NSObject {
 public:
  // A session of keySystem; only kAVContentKeySystemFairPlayStreaming is offered (others throw).
  static std::shared_ptr<AVContentKeySession> make(const std::string& keySystem);
  explicit AVContentKeySession(std::string keySystem);

  const std::string& keySystem() const { return keySystem_; }

  // The delegate is held weakly and called on queue; setting none stops every later callback.
  void setDelegate(std::weak_ptr<AVContentKeySessionDelegate> delegate, std::shared_ptr<DispatchQueue> queue);
  std::shared_ptr<AVContentKeySessionDelegate> delegate() const;
  std::shared_ptr<DispatchQueue> delegateQueue() const;

  void addContentKeyRecipient(const std::shared_ptr<AVContentKeyRecipient>& recipient);
  void removeContentKeyRecipient(const std::shared_ptr<AVContentKeyRecipient>& recipient);
  std::vector<std::shared_ptr<AVContentKeyRecipient>> contentKeyRecipients() const;

  // Starts a key request for identifier, delivered to the delegate.
  void processContentKeyRequest(Value identifier, std::optional<Data> initializationData,
                                const std::optional<Dictionary>& options = std::nullopt);

  // As processContentKeyRequest, for content that needs a key (a recipient's playlist names one):
  // onResolved runs once the key is installed or failed.
  std::shared_ptr<AVContentKeyRequest> requestContentKey(Value identifier,
                                                         AVContentKeyRequest::Resolution onResolved = {});
  // Every key request of this session so far, persistable ones included, oldest first (for tests).
  std::vector<std::shared_ptr<AVContentKeyRequest>> contentKeyRequests() const;
  // The platform replaces the persistable key currentKey with a new one for the same title and hands it
  // to the delegate under identifier; answers the new key, none when currentKey is not this device's.
  std::optional<Data> simulatePersistableContentKeyUpdate(const Data& currentKey, Value identifier);

 private:
  friend class AVContentKeyRequest;
  std::shared_ptr<AVContentKeyRequest> startKeyRequest(Value identifier, std::optional<Data> initializationData,
                                                       AVContentKeyRequest::Resolution onResolved);
  std::shared_ptr<AVPersistableContentKeyRequest> providePersistableContentKeyRequest(
      const AVContentKeyRequest& original, AVContentKeyRequest::Resolution onResolved);
  void record(const std::shared_ptr<AVContentKeyRequest>& request);
  // Runs call with the delegate on its queue, if the session still has a delegate then.
  void deliver(std::function<void(AVContentKeySessionDelegate&, const std::shared_ptr<AVContentKeySession>&)> call);

  const std::string keySystem_;
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  std::weak_ptr<AVContentKeySessionDelegate> delegate_;
  std::shared_ptr<DispatchQueue> delegateQueue_;
  std::vector<std::weak_ptr<AVContentKeyRecipient>> recipients_;
  std::vector<std::shared_ptr<AVContentKeyRequest>> requests_;
};

}  // namespace platform
