#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Result.h"
#include "platform/AVFoundation/KeySystem/ServerPlaybackContext.h"

namespace platform {

struct ContentKeyLicense;

// The device's protected key system: it makes key request data, checks licences against the
// request they answer, and makes and opens persistable keys bound to this device. The media stand-ins
// call it; tests configure it and inject faults.
class SimulatedKeySystem {
 public:
  struct Settings {
    // The secret shared with the licence server, under which licences are authenticated.
    std::string licenseServerSecret = "simulated-license-server-secret";
    // This device's own secret, which binds persistable keys to it.
    std::string deviceSecret = "simulated-device-secret";
  };
  enum class KeyRequestDataFault {
    failure,  // the platform answers with an error
    noData,   // the platform answers with neither data nor error
  };

  static SimulatedKeySystem& shared();

  // An application certificate the key system accepts, naming its holder.
  static Data makeApplicationCertificate(std::string_view identity);

  // The title a key identifier names: the host and path of the key URL.
  static std::string contentIdOfKeyIdentifier(const std::string& keyIdentifier);

  Settings settings() const;
  void setSettings(Settings settings);
  // The next key request data asked for fails this way; several faults apply in turn.
  void injectKeyRequestDataFault(KeyRequestDataFault fault);
  // What a new run of the app sees: used nonces and pending faults are forgotten, the device stays.
  void relaunch();
  // Default settings and a new run.
  void reset();

  // Key request data for a title, with a fresh nonce, or why none is made (a null error where the
  // platform answers with neither).
  Result<ServerPlaybackContext> makeKeyRequestData(const Data& applicationCertificate, const Data& contentIdentifier,
                                                   bool persistentKeyRequested);
  // Checks a response to a key request: a licence made for request, or a persistable key of this
  // device for expectedContentId. Null when the key is accepted; a licence is then used up.
  ErrorPtr acceptContentKeyResponse(const std::optional<ServerPlaybackContext>& request,
                                    const std::string& expectedContentId, const Data& response);
  // A persistable key of this device from a licence made for request; the licence is then used up.
  Result<Data> makePersistableContentKey(const std::optional<ServerPlaybackContext>& request, const Data& license);
  // A new persistable key for the title of key, as the platform makes when it updates one; none when
  // key is not a persistable key of this device.
  std::optional<Data> updatedPersistableContentKey(const Data& key);

 private:
  // The licence that answers request; marks its nonce used.
  Result<ContentKeyLicense> checkLicense(const ServerPlaybackContext& request, const Data& license,
                                         bool persistableRequired);

  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  Settings settings_;
  std::set<std::vector<uint8_t>> usedNonces_;
  std::deque<KeyRequestDataFault> faults_;
};

}  // namespace platform
