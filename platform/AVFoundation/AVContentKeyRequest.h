#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/AVFoundation/AVContentKeyResponse.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/AVFoundation/KeySystem/ServerPlaybackContext.h"

namespace platform {

class AVContentKeySession;
class AVPersistableContentKeyRequest;

enum class AVContentKeyRequestStatus { requestingResponse, receivedResponse, renewed, retried, cancelled, failed };

// One content key that a session needs. The app answers it with a response, an error, or by asking
// for a persistable key request instead.
class AVContentKeyRequest : public NSObject {
 public:
  using DataCompletion = std::function<void(std::optional<Data> contentKeyRequestData, ErrorPtr error)>;
  // Runs once, when the key is installed (no error) or failed; a persistable follow-up resolves it.
  using Resolution = std::function<void(ErrorPtr error)>;

  AVContentKeyRequest(std::weak_ptr<AVContentKeySession> session, Value identifier,
                      std::optional<Data> initializationData, Resolution onResolved);

  // The key's identifier as the content names it (text for keys of a playlist), or null.
  const Value& identifier() const { return identifier_; }
  const std::optional<Data>& initializationData() const { return initializationData_; }
  AVContentKeyRequestStatus status() const;
  ErrorPtr error() const;

  // Key request data (the SPC) for the application certificate and content identifier; completion
  // runs later on a platform queue.
  void makeStreamingContentKeyRequestData(const Data& appIdentifier, const Data& contentIdentifier,
                                          const std::optional<Dictionary>& options, DataCompletion completion);
  void processContentKeyResponse(const std::shared_ptr<AVContentKeyResponse>& response);
  void processContentKeyResponseError(ErrorPtr error);
  // The session then provides a persistable key request for the same key to its delegate.
  void respondByRequestingPersistableContentKeyRequest();

  // How the app answered, for tests: every response, error and persistable re-request counts.
  int answerCount() const;
  // The key data of the response that decided the request.
  std::optional<Data> responseData() const;
  std::shared_ptr<AVPersistableContentKeyRequest> persistableContentKeyRequest() const;

 protected:
  std::optional<ServerPlaybackContext> keyRequestContext() const;
  // Counts an answer; false when the request was already decided.
  bool beginAnswer();
  void decide(ErrorPtr error, std::optional<Data> response);

 private:
  // The title this request's key must be for.
  std::string expectedContentId() const;

  const std::weak_ptr<AVContentKeySession> session_;
  const Value identifier_;
  const std::optional<Data> initializationData_;

  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  Resolution onResolved_;
  AVContentKeyRequestStatus status_ = AVContentKeyRequestStatus::requestingResponse;
  ErrorPtr error_;
  std::optional<ServerPlaybackContext> context_;
  std::optional<Data> response_;
  int answerCount_ = 0;
  bool handedOn_ = false;  // answered by asking for a persistable key request
  std::shared_ptr<AVPersistableContentKeyRequest> persistableRequest_;
};

// A key request whose licence becomes a key that the app stores and answers with later.
class AVPersistableContentKeyRequest : public AVContentKeyRequest {
 public:
  using AVContentKeyRequest::AVContentKeyRequest;

  // The persistable key made from the licence (the key vendor's response) to this request.
  Result<Data> persistableContentKeyFromKeyVendorResponse(const Data& keyVendorResponse,
                                                          const std::optional<Dictionary>& options = std::nullopt);
};

}  // namespace platform
