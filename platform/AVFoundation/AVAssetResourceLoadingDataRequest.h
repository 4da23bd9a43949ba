#pragma once

#include <mutex>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// The bytes part of a loading request: what the app hands back for the requested resource.
class AVAssetResourceLoadingDataRequest : public NSObject {
 public:
  // Appends data to what the request has received.
  void respondWithData(const Data& data);
  Data respondedData() const;

 private:
  mutable std::mutex mutex_;  // guards received_, written from any queue
  std::vector<uint8_t> received_;
};

}  // namespace platform
