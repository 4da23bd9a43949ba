#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CoreGraphics/CGColor.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Foundation/Result.h"

namespace platform {

// The facts of the simulated device: what it is, what it runs, its screen and the user's
// accessibility settings. One profile is in effect for the process; tests install their own.
struct DeviceProfile {
  // A cast receiver on the network that discovery tries. Profile line:
  // "castReceiver = <id> | <name> | <model> | <version> | <address>:<port> [| <certificate SHA-256>]".
  struct CastReceiver {
    std::string deviceId;
    std::string friendlyName;
    std::string modelName;
    std::string deviceVersion;
    std::string address;
    int port = 8009;
    std::string certificateFingerprint;  // lower-case hex; empty: any certificate is taken
    int deviceType = 1;                  // 1: a TV
    bool operator==(const CastReceiver&) const = default;
  };

  // The caption appearance the user set; a value left unset gives the system default. Colour lines
  // read "rgb R G B [A]", "gray W [A]" or "cmyk C M Y K [A]" with components from 0 to 1.
  struct CaptionAppearance {
    std::optional<CGColor> foregroundColor;
    std::optional<CGColor> backgroundColor;
    std::optional<CGColor> windowColor;
    std::optional<double> foregroundOpacity;
    std::optional<double> backgroundOpacity;
    std::optional<double> windowOpacity;
    std::optional<int> textEdgeStyle;  // 0 undefined, 1 none, 2 raised, 3 depressed, 4 uniform, 5 drop shadow
    std::optional<double> relativeCharacterSize;
    bool operator==(const CaptionAppearance&) const = default;
  };

  std::string model = "iPhone";
  std::string systemName = "iOS";
  std::string systemVersion = "17.4";
  std::string localeIdentifier = "en_US";
  CGSize screenSize{390, 844};
  double screenScale = 3;
  bool videoAutoplayEnabled = true;
  bool closedCaptioningEnabled = false;
  bool reduceMotionEnabled = false;
  bool pictureInPictureSupported = true;
  std::vector<CastReceiver> castReceivers;
  CaptionAppearance captionAppearance;

  // The simulated world around the device, which the app starts at launch. Every service listens on
  // 127.0.0.1; port 0 picks a free one.
  // A cast receiver to start and list for discovery. Profile line:
  // "simulatedCastReceiver = <id> | <name> | <model> | 127.0.0.1:<port>".
  struct SimulatedReceiver {
    std::string deviceId;
    std::string friendlyName;
    std::string modelName;
    int port = 0;
    bool operator==(const SimulatedReceiver&) const = default;
  };
  // "licenceServer = 127.0.0.1:<port>": the licence server to start.
  std::optional<int> licenceServerPort;
  std::vector<SimulatedReceiver> simulatedCastReceivers;
  // "faceTimeCall = active | inactive": whether the device is in a FaceTime call from launch.
  bool faceTimeCallActive = false;

  // Reads "key = value" lines ('#' starts a comment); keys not given keep their defaults. An unknown
  // key, a bad value (a receiver line that is not UTF-8 included), a second licence server or a
  // receiver id given twice (by listed and simulated receivers alike) gives a message naming the line.
  static Result<DeviceProfile, std::string> parse(std::string_view text);
  // The largest profile file read.
  static constexpr size_t kMaximumFileBytes = 4 * 1024 * 1024;
  // parse() of a file's text; a message when it is not a regular file of at most kMaximumFileBytes
  // (a link is followed) or cannot be read.
  static Result<DeviceProfile, std::string> load(const std::string& path);

  // The profile in effect (the defaults until one is installed); installing one also sets the
  // current locale. Safe from any thread.
  static DeviceProfile current();
  static void install(DeviceProfile profile);
  // Installs the profile in effect as change leaves it; not atomic against another update.
  static void update(const std::function<void(DeviceProfile&)>& change);

  bool operator==(const DeviceProfile&) const = default;
};

}  // namespace platform
