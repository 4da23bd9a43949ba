#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Veltaro/AppDelegate.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/Simulation/LicenseServerEndpoint.h"
#include "platform/Simulation/SimulatedCastReceiver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/StoreSimulationScope.h"

namespace script_test {

// What the run shares with the test module, which the host makes.
struct Run {
  std::string baseURL;
  test_support::LoopbackServer* server = nullptr;
  std::filesystem::path home;
  std::filesystem::path testFile;
  std::unique_ptr<test_support::LogCapture> log;
  std::weak_ptr<veltaro::AppDelegate> delegate;
  std::shared_ptr<platform::SimulatedCastReceiver> castReceiver;  // main queue; started by the first test that asks
  test_support::StoreSimulationScope* store = nullptr;  // the app's simulated store, for the run
  std::atomic<int> status{1};  // a failure until the harness reports all passed
  // The licence server the script's licence requests go to, over loopback HTTP.
  std::unique_ptr<platform::LicenseServerEndpoint> licenseEndpoint;
  // Servers the script started, by base URL; main queue only.
  std::map<std::string, std::unique_ptr<test_support::LoopbackServer>> servers;
};

Run& run();
// Ends the run with status once the main queue gets to it.
void stop(int status);
// The host of the app's root view, while there is one.
std::shared_ptr<platform::ScriptHost> appHost();
platform::Array lines(const std::vector<std::string>& from);

}  // namespace script_test
