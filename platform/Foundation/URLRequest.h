#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/HTTPHeaders.h"
#include "platform/Foundation/URL.h"

namespace platform {

// What to load: a URL, an HTTP method, header fields, a body, an idle timeout and a limit on the answer.
class URLRequest {
 public:
  explicit URLRequest(URL url, double timeoutInterval = 60) : url_(std::move(url)), timeoutInterval_(timeoutInterval) {}

  const URL& url() const { return url_; }
  void setURL(URL url) { url_ = std::move(url); }
  const std::string& httpMethod() const { return httpMethod_; }
  void setHTTPMethod(std::string method) { httpMethod_ = std::move(method); }

  const HTTPHeaders& allHTTPHeaderFields() const { return headers_; }
  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
  // Sets a field; none removes it.
  void setValue(std::optional<std::string> value, const std::string& field);
  // Appends to a field, separated by a comma.
  void addValue(const std::string& value, const std::string& field);

  const std::optional<Data>& httpBody() const { return body_; }
  void setHTTPBody(std::optional<Data> body) { body_ = std::move(body); }
  // Seconds the load may wait for data before it fails as timed out.
  double timeoutInterval() const { return timeoutInterval_; }
  void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
  // Bytes the answer's body may have; a longer one fails the load with
  // kNSURLErrorDataLengthExceedsMaximum, so a hostile server cannot make a load cost without bound.
  const std::optional<size_t>& maximumContentLength() const { return maximumContentLength_; }
  void setMaximumContentLength(std::optional<size_t> bytes) { maximumContentLength_ = bytes; }

 private:
  URL url_;
  std::string httpMethod_ = "GET";
  HTTPHeaders headers_;
  std::optional<Data> body_;
  double timeoutInterval_;
  std::optional<size_t> maximumContentLength_;
};

}  // namespace platform
