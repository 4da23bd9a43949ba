#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/HTTPHeaders.h"
#include "platform/Foundation/URLResponse.h"

namespace platform {

// The answer of an HTTP server: its status code and header fields.
class HTTPURLResponse : public URLResponse {
 public:
  HTTPURLResponse(URL url, int statusCode, HTTPHeaders headerFields);

  int statusCode() const { return statusCode_; }
  const HTTPHeaders& allHeaderFields() const { return headerFields_; }
  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;

 private:
  int statusCode_;
  HTTPHeaders headerFields_;
};

using HTTPURLResponsePtr = std::shared_ptr<HTTPURLResponse>;

}  // namespace platform
