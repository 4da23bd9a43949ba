/*
 * Collects the bytes the app answers with, appending them under a mutex so answers from any queue
 * land whole, and hands back a copy.
 */
#include "platform/AVFoundation/AVAssetResourceLoadingDataRequest.h"

namespace platform {

void AVAssetResourceLoadingDataRequest::respondWithData(const Data& data) {
  std::lock_guard lock(mutex_);
  received_.insert(received_.end(), data.bytes().begin(), data.bytes().end());
}

Data AVAssetResourceLoadingDataRequest::respondedData() const {
  std::lock_guard lock(mutex_);
  return Data(received_);
}

}  // namespace platform
