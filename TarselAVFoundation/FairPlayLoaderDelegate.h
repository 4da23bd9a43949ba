#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "TarselAVFoundation/FairPlayLicenseDelegate.h"
#include "TarselAVFoundation/TarselAssetResourceLoadingRequest.h"
#include "platform/AVFoundation/AVAssetResourceLoaderDelegate.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"

namespace tarsel {

// The streaming key exchange: turns each key request of a streamed asset into a licence request and
// answers it with the licence that comes back under the same request identifier.
class FairPlayLoaderDelegate : public platform::NSObject, public platform::AVAssetResourceLoaderDelegate {
 public:
  FairPlayLoaderDelegate() = default;

  // The process-wide serial queue "com.orvane.FairPlayLoaderDelegate", used only with sync; it guards
  // the pending loading requests and the properties below of every loader delegate.
  static std::shared_ptr<platform::DispatchQueue> queue();

  std::shared_ptr<FairPlayLicenseDelegate> licenseRequestDelegate() const;
  void setLicenseRequestDelegate(std::weak_ptr<FairPlayLicenseDelegate> delegate);
  std::optional<platform::Data> cert() const;
  void setCert(std::optional<platform::Data> cert);
  std::optional<std::string> licenseUrl() const;
  void setLicenseUrl(std::optional<std::string> licenseUrl);
  int64_t requestCounter() const;
  void setRequestCounter(int64_t requestCounter);

  // Stores the licence URL and the base64 certificate (cleared when cert is not valid base64).
  void setDRMInfo(const std::string& licenseUrl, const std::string& cert);
  // Answers the loading request waiting under requestId with the base64 licence; other ids are ignored.
  void setLicense(const std::string& requestId, const std::string& license);
  bool shouldWaitForLoadingOfRequestedResource(
      const std::shared_ptr<platform::AVAssetResourceLoader>& resourceLoader,
      const std::shared_ptr<platform::AVAssetResourceLoadingRequest>& loadingRequest) override;

  // Takes the request waiting under requestId out of the pending ones. Runs only inside queue().
  std::shared_ptr<TarselAssetResourceLoadingRequest> loadingRequest(const std::string& requestId);
  // Hands the base64 licence to a request taken out with loadingRequest and finishes it; a licence
  // that is not base64 fails the request.
  static void respondWithLicense(const std::shared_ptr<TarselAssetResourceLoadingRequest>& request,
                                 const std::string& license);

 private:
  bool handleKeyRequest(const platform::URL& url, const std::shared_ptr<TarselAssetResourceLoadingRequest>& request);
  void storeLoadingRequest(const std::string& requestId, std::shared_ptr<TarselAssetResourceLoadingRequest> request);

  // All fields are confined to queue().
  std::weak_ptr<FairPlayLicenseDelegate> licenseRequestDelegate_;
  std::map<std::string, std::shared_ptr<TarselAssetResourceLoadingRequest>> loadingRequests_;
  std::optional<platform::Data> cert_;
  std::optional<std::string> licenseUrl_;
  int64_t requestCounter_ = 0;
};

}  // namespace tarsel
