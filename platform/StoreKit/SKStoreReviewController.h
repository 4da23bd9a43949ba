#pragma once

namespace platform {

// The system's review prompt; the requests are counted so tests can see them.
class SKStoreReviewController {
 public:
  static void requestReview();
  // Simulation: how often the app asked since the process started.
  static int reviewRequestCount();
};

}  // namespace platform
