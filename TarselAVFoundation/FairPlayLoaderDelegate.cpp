/*
 * Answers the key loading requests of streamed assets. Each request gets a numeric string id, and
 * its SPC is made from the stored certificate and the URL's host and path. The licence delegate is
 * then asked for a licence under that id. setLicense later takes the request out of the pending
 * map by the same id and answers it. All state lives on the shared queue() and is reached only
 * through sync, and every delegate and request call happens after sync returns.
 */
#include "TarselAVFoundation/FairPlayLoaderDelegate.h"

#include "TarselAVFoundation/SPCLoader.h"
#include "platform/AVFoundation/AVAssetResourceLoadingRequest.h"

namespace tarsel {
namespace {

// Code 1 of this domain marks a licence that is not valid base64.
constexpr char kLoaderRenewalDomain[] = "LicenseRenewal";

}  // namespace

std::shared_ptr<platform::DispatchQueue> FairPlayLoaderDelegate::queue() {
  // Never destroyed: key requests may still arrive on other threads while the process exits.
  static const auto* queue =
      new std::shared_ptr<platform::DispatchQueue>(platform::DispatchQueue::make("com.orvane.FairPlayLoaderDelegate"));
  return *queue;
}

std::shared_ptr<FairPlayLicenseDelegate> FairPlayLoaderDelegate::licenseRequestDelegate() const {
  return queue()->sync([this] { return licenseRequestDelegate_.lock(); });
}

void FairPlayLoaderDelegate::setLicenseRequestDelegate(std::weak_ptr<FairPlayLicenseDelegate> delegate) {
  queue()->sync([&] { licenseRequestDelegate_ = std::move(delegate); });
}

std::optional<platform::Data> FairPlayLoaderDelegate::cert() const {
  return queue()->sync([this] { return cert_; });
}

void FairPlayLoaderDelegate::setCert(std::optional<platform::Data> cert) {
  queue()->sync([&] { cert_ = std::move(cert); });
}

std::optional<std::string> FairPlayLoaderDelegate::licenseUrl() const {
  return queue()->sync([this] { return licenseUrl_; });
}

void FairPlayLoaderDelegate::setLicenseUrl(std::optional<std::string> licenseUrl) {
  queue()->sync([&] { licenseUrl_ = std::move(licenseUrl); });
}

int64_t FairPlayLoaderDelegate::requestCounter() const {
  return queue()->sync([this] { return requestCounter_; });
}

void FairPlayLoaderDelegate::setRequestCounter(int64_t requestCounter) {
  queue()->sync([&] { requestCounter_ = requestCounter; });
}

// Invalid base64 clears the certificate, and key requests then finish at once without a licence.
void FairPlayLoaderDelegate::setDRMInfo(const std::string& licenseUrl, const std::string& cert) {
  setLicenseUrl(licenseUrl);
  setCert(platform::Data::fromBase64(cert));
}

void FairPlayLoaderDelegate::setLicense(const std::string& requestId, const std::string& license) {
  // The request is taken out inside the queue and answered outside it, so a second licence for the
  // same id finds nothing.
  auto request = queue()->sync([&] { return loadingRequest(requestId); });
  if (request) respondWithLicense(request, license);
}

void FairPlayLoaderDelegate::respondWithLicense(const std::shared_ptr<TarselAssetResourceLoadingRequest>& request,
                                                const std::string& license) {
  auto licenseData = platform::Data::fromBase64(license);
  if (!licenseData) {
    // The request already left the pending ones: fail it rather than leave the asset waiting.
    request->finishLoadingWith(platform::Error::make(kLoaderRenewalDomain, 1));
    return;
  }
  request->respondWith(*licenseData);
  // A null error finishes the request as a success after the licence bytes are handed over.
  request->finishLoadingWith(nullptr);
}

bool FairPlayLoaderDelegate::shouldWaitForLoadingOfRequestedResource(
    const std::shared_ptr<platform::AVAssetResourceLoader>&,
    const std::shared_ptr<platform::AVAssetResourceLoadingRequest>& loadingRequest) {
  // Wrapped in SPCLoader so that handleKeyRequest works on a TarselAssetResourceLoadingRequest.
  auto wrapped = std::make_shared<SPCLoader>(loadingRequest);
  return handleKeyRequest(loadingRequest->request(), wrapped);
}

std::shared_ptr<TarselAssetResourceLoadingRequest> FairPlayLoaderDelegate::loadingRequest(const std::string& requestId) {
  auto found = loadingRequests_.find(requestId);
  if (found == loadingRequests_.end()) return nullptr;
  // Removed as it is returned, so each request is answered at most once.
  auto request = std::move(found->second);
  loadingRequests_.erase(found);
  return request;
}

bool FairPlayLoaderDelegate::handleKeyRequest(const platform::URL& url,
                                              const std::shared_ptr<TarselAssetResourceLoadingRequest>& request) {
  // The same content id that FairPlayKeySessionManager::contentId makes, but taken from the
  // request URL directly.
  const std::string contentId = url.host() + url.path();
  struct Snapshot {
    std::string requestId;
    std::optional<std::string> licenseUrl;
    std::optional<platform::Data> cert;
    std::shared_ptr<FairPlayLicenseDelegate> delegate;
  };
  // One visit to the queue, so concurrent key requests never share an identifier.
  Snapshot snapshot = queue()->sync([this] {
    // Post-increment: starting from 0 or from setRequestCounter's value, the first request gets
    // "0", the next "1", and so on.
    return Snapshot{std::to_string(requestCounter_++), licenseUrl_, cert_, licenseRequestDelegate_.lock()};
  });
  // Without a licence URL or certificate the request finishes with no error and no data, and the
  // loader is told not to wait.
  if (!snapshot.licenseUrl || !snapshot.cert) {
    request->finishLoadingWith(nullptr);
    return false;
  }
  auto keyRequestData = request->loadForApp(*snapshot.cert, platform::Data::fromString(contentId), std::nullopt);
  if (!keyRequestData) {
    request->finishLoadingWith(keyRequestData.error());
    return false;
  }
  // Stored before the delegate is called, so a licence that returns at once finds its request.
  storeLoadingRequest(snapshot.requestId, request);
  // Without a delegate the request stays stored until setLicense is called for its id.
  if (snapshot.delegate) {
    snapshot.delegate->makeLicenseRequest(snapshot.requestId, keyRequestData->base64EncodedString(), contentId,
                                          *snapshot.licenseUrl);
  }
  // True tells the loader to wait for the licence.
  return true;
}

void FairPlayLoaderDelegate::storeLoadingRequest(const std::string& requestId,
                                                 std::shared_ptr<TarselAssetResourceLoadingRequest> request) {
  queue()->sync([&] { loadingRequests_[requestId] = std::move(request); });
}

}  // namespace tarsel
