#pragma once

#include <string>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"

namespace platform {

// The licence server of the simulated world: it answers key request data (SPC) made with its
// application certificate with a licence (CKC) bound to that request.
class LicenseServer {
 public:
  struct Settings {
    // The certificate the app is given; key request data made with any other is refused.
    Data applicationCertificate = SimulatedKeySystem::makeApplicationCertificate("com.orvane.veltaro");
    // The secret shared with the device's key system.
    std::string secret = SimulatedKeySystem::Settings().licenseServerSecret;
    // Whether a licence may become a persistable key when the request asks for one.
    bool allowsPersistableKeys = true;
  };

  static constexpr char kErrorDomain[] = "LicenseServerErrorDomain";
  enum class ErrorCode { malformedRequest = 1, unknownCertificate = 2 };

  LicenseServer();
  explicit LicenseServer(Settings settings);

  const Settings& settings() const { return settings_; }
  // The licence for key request data, or why it is refused. Safe to call from any thread.
  Result<Data> handleLicenseRequest(const Data& spc) const;

 private:
  const Settings settings_;
};

}  // namespace platform
