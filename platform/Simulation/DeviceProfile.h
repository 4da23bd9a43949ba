#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// The facts of the simulated device: what it is, what it runs, its screen and the user's
// accessibility settings. One profile is in effect for the process; tests install their own.
struct DeviceProfile {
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

  // Reads "key = value" lines ('#' starts a comment); keys not given keep their defaults. An unknown
  // key or a bad value gives none and a message naming the line.
  static std::optional<DeviceProfile> parse(std::string_view text, std::string* error = nullptr);
  // parse() of a file's text; none with a message when it cannot be read.
  static std::optional<DeviceProfile> load(const std::string& path, std::string* error = nullptr);

  // The profile in effect (the defaults until one is installed); installing one also sets the
  // current locale. Safe from any thread.
  static DeviceProfile current();
  static void install(DeviceProfile profile);
  // Installs the profile in effect as change leaves it; not atomic against another update.
  static void update(const std::function<void(DeviceProfile&)>& change);

  bool operator==(const DeviceProfile&) const = default;
};

}  // namespace platform
