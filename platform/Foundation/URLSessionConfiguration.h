#pragma once

#include <memory>
#include <string>

#include "platform/Foundation/HTTPHeaders.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// How a session loads: header fields added to each request, timeouts. A session copies it when made.
class URLSessionConfiguration : public NSObject {
 public:
  static std::shared_ptr<URLSessionConfiguration> defaultSessionConfiguration();
  // A configuration for transfers that outlive the process; sessions of the same identifier share them.
  static std::shared_ptr<URLSessionConfiguration> backgroundSessionConfigurationWithIdentifier(std::string identifier);

  // The background identifier; empty for other configurations.
  const std::string& identifier() const { return identifier_; }
  // Whether transfers may use the cellular network (the simulated device's networks are all allowed).
  bool allowsCellularAccess() const { return allowsCellularAccess_; }
  void setAllowsCellularAccess(bool allowed) { allowsCellularAccess_ = allowed; }

  // Added to every request that does not set the same field itself.
  const HTTPHeaders& httpAdditionalHeaders() const { return httpAdditionalHeaders_; }
  void setHTTPAdditionalHeaders(HTTPHeaders headers) { httpAdditionalHeaders_ = std::move(headers); }
  // Seconds a request may wait for data; the request's own interval counts when shorter.
  double timeoutIntervalForRequest() const { return timeoutIntervalForRequest_; }
  void setTimeoutIntervalForRequest(double seconds) { timeoutIntervalForRequest_ = seconds; }
  // Seconds a whole load may take.
  double timeoutIntervalForResource() const { return timeoutIntervalForResource_; }
  void setTimeoutIntervalForResource(double seconds) { timeoutIntervalForResource_ = seconds; }

  std::shared_ptr<URLSessionConfiguration> copy() const { return std::make_shared<URLSessionConfiguration>(*this); }

 private:
  std::string identifier_;
  bool allowsCellularAccess_ = true;
  HTTPHeaders httpAdditionalHeaders_;
  double timeoutIntervalForRequest_ = 60;
  double timeoutIntervalForResource_ = 7 * 24 * 60 * 60;
};

using URLSessionConfigurationPtr = std::shared_ptr<URLSessionConfiguration>;

}  // namespace platform
