/*
 * Checks key request data against the configured application certificate and answers with a
 * licence signed with the shared secret, or with an error in kErrorDomain.
 */
#include "platform/Simulation/LicenseServer.h"

#include "platform/AVFoundation/KeySystem/ContentKeyLicense.h"
#include "platform/AVFoundation/KeySystem/KeySystemCrypto.h"

namespace platform {
namespace {

// The code is stored as the error's integer code, and the description as its localized
// description.
ErrorPtr serverError(LicenseServer::ErrorCode code, const char* description) {
  return Error::make(LicenseServer::kErrorDomain, static_cast<int64_t>(code),
                     Dictionary{{kNSLocalizedDescriptionKey, description}});
}

}  // namespace

LicenseServer::LicenseServer() : LicenseServer(Settings()) {}

LicenseServer::LicenseServer(Settings settings) : settings_(std::move(settings)) {}

Result<Data> LicenseServer::handleLicenseRequest(const Data& spc) const {
  auto request = ServerPlaybackContext::parse(spc);
  if (!request) return serverError(ErrorCode::malformedRequest, "The key request data could not be read.");
  // The request carries the SHA-256 hash of the certificate it was made with. Any hash other than
  // the configured certificate's is refused.
  if (request->certificateHash != KeySystemCrypto::sha256(settings_.applicationCertificate)) {
    return serverError(ErrorCode::unknownCertificate, "The key request data names an unknown certificate.");
  }
  // With persistable keys disallowed, the request's persistence flag is cleared, so the licence is
  // issued as if none had been asked for.
  if (!settings_.allowsPersistableKeys) request->persistentKeyRequested = false;
  // The same secret both issues the licence from the request and signs it.
  return ContentKeyLicense::issue(*request, settings_.secret).sign(settings_.secret);
}

}  // namespace platform
