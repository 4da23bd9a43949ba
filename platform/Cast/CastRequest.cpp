/*
 * Ends a request at most once. complete, fail and abort all go through finish, which clears the
 * in-progress flag and hands back the delegate if it still exists. The first call tells the
 * delegate, and every later call does nothing.
 */
#include "platform/Cast/CastRequest.h"

namespace platform {

std::shared_ptr<CastRequestDelegate> CastRequest::finish() {
  if (!inProgress_) return nullptr;
  inProgress_ = false;
  return delegate_.lock();
}

void CastRequest::complete() {
  if (auto delegate = finish()) delegate->requestDidComplete(shared_from_this());
}

void CastRequest::fail(const ErrorPtr& error) {
  if (auto delegate = finish()) delegate->requestDidFail(shared_from_this(), error);
}

void CastRequest::abort(CastRequestAbortReason reason) {
  if (auto delegate = finish()) delegate->requestDidAbort(shared_from_this(), reason);
}

// A value outside the two named reasons, as from an integer cast, gives "Unknown".
std::string CastRequest::abortReasonName(CastRequestAbortReason reason) {
  switch (reason) {
    case CastRequestAbortReason::cancelled:
      return "Cancelled";
    case CastRequestAbortReason::replaced:
      return "Replaced";
  }
  return "Unknown";
}

}  // namespace platform
