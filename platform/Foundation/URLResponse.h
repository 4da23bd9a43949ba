#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"

namespace platform {

// What a load answered before its data: the URL it came from, the data's type and its length.
class URLResponse : public NSObject {
 public:
  URLResponse(URL url, std::string mimeType, int64_t expectedContentLength)
      : url_(std::move(url)), mimeType_(std::move(mimeType)), expectedContentLength_(expectedContentLength) {}

  const URL& url() const { return url_; }
  const std::string& mimeType() const { return mimeType_; }
  // -1 when unknown.
  int64_t expectedContentLength() const { return expectedContentLength_; }

 private:
  URL url_;
  std::string mimeType_;
  int64_t expectedContentLength_;
};

using URLResponsePtr = std::shared_ptr<URLResponse>;

}  // namespace platform
