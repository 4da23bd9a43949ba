/*
 * Forwards the key exchange's three steps to the wrapped loading request: making the request data
 * for the app certificate and content identifier, answering with the key response through the data
 * request, and finishing the request.
 */
#include "TarselAVFoundation/SPCLoader.h"

namespace tarsel {

SPCLoader::SPCLoader(std::shared_ptr<platform::AVAssetResourceLoadingRequest> loadingRequest)
    : _loadingRequest(std::move(loadingRequest)) {}

platform::Result<platform::Data> SPCLoader::loadForApp(const platform::Data& appCertificate,
                                                       const platform::Data& contentIdentifier,
                                                       const std::optional<platform::Dictionary>& options) {
  return _loadingRequest->streamingContentKeyRequestData(appCertificate, contentIdentifier, options);
}

void SPCLoader::respondWith(const platform::Data& data) { _loadingRequest->dataRequest()->respondWithData(data); }

// A null error finishes the request as loaded; any error finishes it as failed.
void SPCLoader::finishLoadingWith(const platform::ErrorPtr& error) {
  if (error) {
    _loadingRequest->finishLoadingWithError(error);
  } else {
    _loadingRequest->finishLoading();
  }
}

}  // namespace tarsel
