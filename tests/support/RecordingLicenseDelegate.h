#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TarselAVFoundation/FairPlayLicenseDelegate.h"

namespace test_support {

// A licence delegate that records every licence request and failure notice, from any thread.
class RecordingLicenseDelegate : public tarsel::FairPlayLicenseDelegate {
 public:
  struct Request {
    std::string requestId;
    std::string serverPlaybackContext;
    std::string inventoryId;
    std::string licenseUri;
  };
  struct Failure {
    std::string assetUrl;
    platform::ErrorPtr error;
  };

  // Runs in each licence request before it is recorded; set it before the delegate is in use.
  std::function<void(const Request&)> onLicenseRequest;

  void makeLicenseRequest(const std::string& requestId, const std::string& serverPlaybackContext,
                          const std::string& inventoryId, const std::string& licenseUri) override {
    Request request{requestId, serverPlaybackContext, inventoryId, licenseUri};
    if (onLicenseRequest) onLicenseRequest(request);
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  void licenseRequestFailed(const std::string& assetUrl, const platform::ErrorPtr& error) override {
    std::lock_guard lock(mutex_);
    failures_.push_back({assetUrl, error});
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<Failure> failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }

 private:
  mutable std::mutex mutex_;  // guards both lists, written on the key objects' queues
  std::vector<Request> requests_;
  std::vector<Failure> failures_;
};

}  // namespace test_support
