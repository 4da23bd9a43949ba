#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/AVFoundation/KeySystem/ContentKeyLicense.h"
#include "platform/AVFoundation/KeySystem/PersistedContentKey.h"
#include "platform/AVFoundation/KeySystem/ServerPlaybackContext.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"
#include "platform/Simulation/LicenseServer.h"

// Key request data (SPC), licences (CKC) and persistable keys come from the app, the network and
// files: any bytes must read as one of them or as none, never crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::Data bytes(std::vector<uint8_t>(data, data + size));
  const platform::SimulatedKeySystem::Settings secrets;

  if (auto context = platform::ServerPlaybackContext::parse(bytes)) {
    // The wire form has one spelling per message.
    if (!(context->serialize() == bytes)) __builtin_trap();
  }
  if (auto license = platform::ContentKeyLicense::open(bytes, secrets.licenseServerSecret)) {
    (void)license->license.contentKey(secrets.licenseServerSecret);
  }
  if (auto key = platform::PersistedContentKey::open(bytes, secrets.deviceSecret)) {
    (void)key->key.contentKey(secrets.deviceSecret);
  }
  static const platform::LicenseServer server;
  auto answer = server.handleLicenseRequest(bytes);
  if (answer && !platform::ContentKeyLicense::open(*answer, secrets.licenseServerSecret)) __builtin_trap();
  return 0;
}
