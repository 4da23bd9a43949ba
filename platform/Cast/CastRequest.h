#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Foundation/Error.h"

namespace platform {

class CastRequest;

// Why a request was given up.
enum class CastRequestAbortReason { cancelled = 0, replaced = 1 };

// Told how a request ended; every notice comes on the main thread, exactly one per request.
class CastRequestDelegate {
 public:
  virtual ~CastRequestDelegate() = default;
  virtual void requestDidComplete(const std::shared_ptr<CastRequest>& request) {}
  virtual void requestDidFail(const std::shared_ptr<CastRequest>& request, const ErrorPtr& error) {}
  virtual void requestDidAbort(const std::shared_ptr<CastRequest>& request, CastRequestAbortReason reason) {}
};

// One command sent to a receiver, tracked until it is answered, fails, times out or is given up.
// Main thread only.
class CastRequest : public std::enable_shared_from_this<CastRequest> {
 public:
  explicit CastRequest(int64_t requestID) : requestID_(requestID) {}

  int64_t requestID() const { return requestID_; }
  bool inProgress() const { return inProgress_; }
  // The delegate is held weakly.
  void setDelegate(std::weak_ptr<CastRequestDelegate> delegate) { delegate_ = std::move(delegate); }
  // Gives the request up: the delegate is told it was cancelled.
  void cancel() { abort(CastRequestAbortReason::cancelled); }

  // The library ends the request with one of these; later calls do nothing.
  void complete();
  void fail(const ErrorPtr& error);
  void abort(CastRequestAbortReason reason);

  // The name of an abort reason, for messages.
  static std::string abortReasonName(CastRequestAbortReason reason);

 private:
  // Ends the request; answers the delegate to tell, if any.
  std::shared_ptr<CastRequestDelegate> finish();

  const int64_t requestID_;
  bool inProgress_ = true;
  std::weak_ptr<CastRequestDelegate> delegate_;
};

using CastRequestPtr = std::shared_ptr<CastRequest>;

}  // namespace platform
