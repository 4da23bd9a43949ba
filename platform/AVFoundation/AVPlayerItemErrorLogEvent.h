#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Date.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// One entry of an item's error log: a failure met while loading or playing. Immutable once made.
class AVPlayerItemErrorLogEvent : public NSObject {
 public:
  AVPlayerItemErrorLogEvent(Date date, std::string errorDomain, int64_t errorStatusCode,
                            std::optional<std::string> errorComment);

  Date date() const { return date_; }
  const std::string& errorDomain() const { return errorDomain_; }
  int64_t errorStatusCode() const { return errorStatusCode_; }
  const std::optional<std::string>& errorComment() const { return errorComment_; }
  // The fields on one line, for logs.
  std::string description() const;

 private:
  const Date date_;
  const std::string errorDomain_;
  const int64_t errorStatusCode_;
  const std::optional<std::string> errorComment_;
};

using AVPlayerItemErrorLogEventPtr = std::shared_ptr<const AVPlayerItemErrorLogEvent>;

}  // namespace platform
