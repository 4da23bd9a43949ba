#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"

namespace veltaro {

// The program's command-line options, checked before anything starts.
struct LaunchOptions {
  // Longer runs are refused: a week is far beyond any unattended run, and the clock counts nanoseconds.
  static constexpr double kMaxTimeoutSeconds = 7 * 24 * 3600;
  static const char kUsage[];

  std::optional<std::string> home;
  std::optional<std::string> resources;
  std::optional<std::string> bundle;
  std::optional<std::string> deviceProfile;
  std::optional<std::string> storeConfiguration;
  double timeoutSeconds = 3;
  bool helpRequested = false;

  // The options after the program name, or the message for standard error that refuses them.
  static platform::Result<LaunchOptions, std::string> parse(const std::vector<std::string>& arguments);
};

}  // namespace veltaro
