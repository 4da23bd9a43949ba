/*
 * Counts review prompts in a process-wide atomic, so requests from any thread are added without a
 * lock.
 */
#include "platform/StoreKit/SKStoreReviewController.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<int> requests{0};

}  // namespace

void SKStoreReviewController::requestReview() { requests.fetch_add(1); }

int SKStoreReviewController::reviewRequestCount() { return requests.load(); }

}  // namespace platform
