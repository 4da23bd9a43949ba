// Runs one script test file inside the app as it launches: the app delegate's launch road with every
// module registered, a temporary home, the default simulated device, the app's simulated store, and a
// loopback server over the fixtures. The harness (support/Harness.js) runs before the file; a test-only module, ScriptTest,
// gives the script what it cannot do itself. Prints the harness's report and "N passed, N failed";
// exits 1 when a test failed, the file threw, or the run took too long.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "TarselAVFoundation/SharePlayActivity.h"
#include "Veltaro/AppDelegate.h"
#include "Veltaro/BrazeReactModule.h"
#include "Veltaro/InAppPurchaseBridge.h"
#include "Veltaro/ReCaptcha.h"
#include "cast_bridge/RNCastCustomMessageNamespace.h"
#include "cast_bridge/RNCastReceiverApplicationID.h"
#include "media_bridge/RNAirPlay.h"
#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/AVFoundation/AVAssetDownloadURLSession.h"
#include "platform/AVFoundation/AVPlayer.h"
#include "platform/AVFoundation/AVPlayerLayer.h"
#include "platform/AdServices/AAAttribution.h"
#include "platform/AdSupport/ASIdentifierManager.h"
#include "platform/AppTrackingTransparency/ATTrackingManager.h"
#include "platform/Cast/CastNamespace.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/Device/DeviceProfile.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/JSONSerialization.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/NSUserActivity.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/GroupActivities/AnyGroupSession.h"
#include "platform/GroupActivities/GroupActivitiesSimulation.h"
#include "platform/ImageIO/CGImageSource.h"
#include "platform/ImageIO/JPEGDecoder.h"
#include "platform/ImageIO/PNGDecoder.h"
#include "platform/ImageIO/PNGEncoder.h"
#include "platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "platform/MediaPlayer/MPRemoteCommandCenter.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/ScriptHost/SplashScreen.h"
#include "platform/Simulation/LicenseServerEndpoint.h"
#include "platform/Simulation/SimulatedCastReceiver.h"
#include "platform/Simulation/SimulatedRecaptchaService.h"
#include "platform/Simulation/SimulatedTvProvider.h"
#include "platform/StoreKit/SKAdNetwork.h"
#include "platform/StoreKit/SKPaymentQueue.h"
#include "platform/UIKit/UIAccessibility.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIKey.h"
#include "platform/UIKit/UIPress.h"
#include "platform/UIKit/UIWindow.h"
#include "platform/VideoSubscriberAccount/VSSubscriptionRegistrationCenter.h"
#include "tests/support/AppInstallation.h"
#include "tests/support/AppReceiptReader.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/JpegBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SanitizerDeadline.h"
#include "tests/support/StoreSimulationScope.h"

namespace {

using namespace platform;

// The whole file's limit, longer in sanitizer builds as every deadline is.
const auto kTimeLimit = test_support::scaledDeadline(std::chrono::seconds(60));

// What the run shares with the test module, which the host makes.
struct Run {
  std::string baseURL;
  test_support::LoopbackServer* server = nullptr;
  std::filesystem::path home;
  std::filesystem::path testFile;
  std::unique_ptr<test_support::LogCapture> log;
  std::weak_ptr<veltaro::AppDelegate> delegate;
  std::shared_ptr<SimulatedCastReceiver> castReceiver;  // main queue; started by the first test that asks
  test_support::StoreSimulationScope* store = nullptr;  // the app's simulated store, for the run
  std::atomic<int> status{1};  // a failure until the harness reports all passed
  // The licence server the script's licence requests go to, over loopback HTTP.
  std::unique_ptr<LicenseServerEndpoint> licenseEndpoint;
  // Servers the script started, by base URL; main queue only.
  std::map<std::string, std::unique_ptr<test_support::LoopbackServer>> servers;
};

Run& run() {
  static auto* instance = new Run;
  return *instance;
}

void stop(int status) {
  run().status = status;
  DispatchQueue::main()->async([] { UIApplication::sharedApplication()->terminate(); });
}

std::shared_ptr<ScriptHost> appHost() {
  auto delegate = run().delegate.lock();
  auto rootView = delegate ? delegate->rootView() : nullptr;
  return rootView ? rootView->host() : nullptr;
}

Array lines(const std::vector<std::string>& from) {
  Array array;
  for (const auto& line : from) array.push_back(line);
  return array;
}

// A remote command by the name the script uses: "play", "skipForward", "changePlaybackPosition", ...
MPRemoteCommandPtr remoteCommandNamed(const std::string& name) {
  auto center = MPRemoteCommandCenter::shared();
  const std::pair<const char*, MPRemoteCommandPtr> commands[] = {
      {"play", center->playCommand},
      {"pause", center->pauseCommand},
      {"stop", center->stopCommand},
      {"nextTrack", center->nextTrackCommand},
      {"previousTrack", center->previousTrackCommand},
      {"skipForward", center->skipForwardCommand},
      {"skipBackward", center->skipBackwardCommand},
      {"seekForward", center->seekForwardCommand},
      {"seekBackward", center->seekBackwardCommand},
      {"changePlaybackPosition", center->changePlaybackPositionCommand},
      {"changePlaybackRate", center->changePlaybackRateCommand},
  };
  for (const auto& [commandName, command] : commands) {
    if (name == commandName) return command;
  }
  return nullptr;
}

// The value named name in table; none for another name.
template <typename T>
std::optional<T> named(const std::map<std::string, T>& table, const std::string& name) {
  auto found = table.find(name);
  return found == table.end() ? std::nullopt : std::optional<T>(found->second);
}

const std::map<std::string, VSAccountAccessStatus> kAccessStatuses{{"notDetermined", VSAccountAccessStatus::notDetermined},
                                                                   {"restricted", VSAccountAccessStatus::restricted},
                                                                   {"denied", VSAccountAccessStatus::denied},
                                                                   {"granted", VSAccountAccessStatus::granted}};
const std::map<std::string, SimulatedTvProvider::SignInAnswer> kSignInAnswers{
    {"signIn", SimulatedTvProvider::SignInAnswer::signIn},
    {"cancel", SimulatedTvProvider::SignInAnswer::cancel},
    {"denyAccess", SimulatedTvProvider::SignInAnswer::denyAccess},
    {"providerNotAllowed", SimulatedTvProvider::SignInAnswer::providerNotAllowed}};
const std::map<std::string, ATTrackingManagerAuthorizationStatus> kTrackingStatuses{
    {"notDetermined", ATTrackingManagerAuthorizationStatus::notDetermined},
    {"restricted", ATTrackingManagerAuthorizationStatus::restricted},
    {"denied", ATTrackingManagerAuthorizationStatus::denied},
    {"authorized", ATTrackingManagerAuthorizationStatus::authorized}};
const std::map<std::string, SimulatedRecaptchaService::Failure> kRecaptchaFailures{
    {"none", SimulatedRecaptchaService::Failure::none},
    {"networkError", SimulatedRecaptchaService::Failure::networkError},
    {"internalError", SimulatedRecaptchaService::Failure::internalError},
    {"noAnswer", SimulatedRecaptchaService::Failure::noAnswer}};

std::string trackingStatusName(ATTrackingManagerAuthorizationStatus status) {
  for (const auto& [name, value] : kTrackingStatuses) {
    if (value == status) return name;
  }
  return "unknown";
}

// The app's resources with its Info replaced by info, in a new folder of the home.
BundlePtr appBundleWithInfo(const Dictionary& info, std::string* error) {
  static std::atomic<int> made{0};
  auto folder = run().home / ("Bundle-" + std::to_string(++made));
  std::map<std::string, std::string> resources;
  for (const auto& entry : std::filesystem::directory_iterator(VELTARO_SOURCE_DIR "/Veltaro/Resources")) {
    resources[entry.path().filename().string()] = entry.path().string();
  }
  resources["main.jsbundle"] = run().testFile.string();
  ErrorPtr encodingError;
  auto plist = PropertyListSerialization::data(info, PropertyListSerialization::Format::xml, &encodingError);
  std::filesystem::create_directories(folder);
  std::ofstream file(folder / "Info.plist", std::ios::binary);
  if (!plist || !file.write(reinterpret_cast<const char*>(plist->bytes().data()), static_cast<std::streamsize>(plist->size()))) {
    *error = plist ? "cannot write " + (folder / "Info.plist").string() : encodingError->description();
    return nullptr;
  }
  file.close();
  return std::make_shared<Bundle>(folder.string(), std::move(resources));
}

// What a script test needs that a script cannot do itself. Its methods run on the main queue, the
// synchronous ones on the script's thread.
class ScriptTestModule : public ScriptModule {
 public:
  static std::string scriptModuleName() { return "ScriptTest"; }
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("report:", &ScriptTestModule::report, "", true),
        exportScriptMethod("finish:failed:", &ScriptTestModule::finish),
        exportScriptMethod("systemLog", &ScriptTestModule::systemLog, "", true),
        exportScriptMethod("printedLines", &ScriptTestModule::printedLines, "", true),
        exportScriptMethod("forgetRepeatedLogLines", &ScriptTestModule::forgetRepeatedLogLines, "", true),
        exportScriptMethod("pressKey:phase:resolver:rejecter:", &ScriptTestModule::pressKey),
        exportScriptMethod("flushModule:resolver:rejecter:", &ScriptTestModule::flushModule),
        exportScriptMethod("isSplashScreenVisible:rejecter:", &ScriptTestModule::isSplashScreenVisible),
        exportScriptMethod("continueUserActivity:resolver:rejecter:", &ScriptTestModule::continueUserActivity),
        exportScriptMethod("openEngagementLink:", &ScriptTestModule::openEngagementLink),
        exportScriptMethod("startServer:resolver:rejecter:", &ScriptTestModule::startServer),
        exportScriptMethod("stopServer:resolver:rejecter:", &ScriptTestModule::stopServer),
        exportScriptMethod("requestedPaths:", &ScriptTestModule::requestedPaths, "", true),
        exportScriptMethod("setDownloadLimits:spareBytes:", &ScriptTestModule::setDownloadLimits, "", true),
        exportScriptMethod("writeHomeFile:text:", &ScriptTestModule::writeHomeFile, "", true),
        exportScriptMethod("homeFiles:", &ScriptTestModule::homeFiles, "", true),
        exportScriptMethod("homeFilesContaining:", &ScriptTestModule::homeFilesContaining, "", true),
        // The simulated world of the media modules.
        exportScriptMethod("licenseServer:rejecter:", &ScriptTestModule::licenseServer),
        exportScriptMethod("nowPlayingInfo", &ScriptTestModule::nowPlayingInfo, "", true),
        exportScriptMethod("remoteCommand:resolver:rejecter:", &ScriptTestModule::remoteCommand),
        exportScriptMethod("pressRemoteCommand:event:resolver:rejecter:", &ScriptTestModule::pressRemoteCommand),
        exportScriptMethod("currentUserActivity:rejecter:", &ScriptTestModule::currentUserActivity),
        exportScriptMethod("setFaceTimeCallActive:", &ScriptTestModule::setFaceTimeCallActive),
        exportScriptMethod("setGroupActivationFailing:", &ScriptTestModule::setGroupActivationFailing),
        exportScriptMethod("startGroupWatchFromParticipant:resolver:rejecter:",
                           &ScriptTestModule::startGroupWatchFromParticipant),
        exportScriptMethod("setGroupWatchVideo:video:resolver:rejecter:", &ScriptTestModule::setGroupWatchVideo),
        exportScriptMethod("groupSessions", &ScriptTestModule::groupSessions, "", true),
        exportScriptMethod("playersInView:resolver:rejecter:", &ScriptTestModule::playersInView),
        exportScriptMethod("airPlayButton:resolver:rejecter:", &ScriptTestModule::airPlayButton),
        exportScriptMethod("installDeviceProfile:resolver:rejecter:", &ScriptTestModule::installDeviceProfile),
        // The simulated cast receiver.
        exportScriptMethod("startCastReceiver:rejecter:", &ScriptTestModule::startCastReceiver),
        exportScriptMethod("castReceiverState", &ScriptTestModule::castReceiverState, "", true),
        exportScriptMethod("castReceiverRefusesLaunch:", &ScriptTestModule::castReceiverRefusesLaunch),
        exportScriptMethod("castReceiverFailsNext:", &ScriptTestModule::castReceiverFailsNext),
        exportScriptMethod("castReceiverStalls:", &ScriptTestModule::castReceiverStalls),
        exportScriptMethod("castReceiverDropsConnections", &ScriptTestModule::castReceiverDropsConnections),
        exportScriptMethod("castReceiverStopsApplication", &ScriptTestModule::castReceiverStopsApplication),
        exportScriptMethod("castReceiverSends:payload:", &ScriptTestModule::castReceiverSends),
        exportScriptMethod("castReceiverSendsBytes:", &ScriptTestModule::castReceiverSendsBytes),
        // The simulated store; each runs at once, in the order of the script's calls.
        exportScriptMethod("storeSettings:", &ScriptTestModule::storeSettings, "", true),
        exportScriptMethod("storeAnswersAskToBuy:", &ScriptTestModule::storeAnswersAskToBuy, "", true),
        exportScriptMethod("storeResolvesInterruptedPurchases", &ScriptTestModule::storeResolvesInterruptedPurchases, "", true),
        exportScriptMethod("storeRenewsSubscription:", &ScriptTestModule::storeRenewsSubscription, "", true),
        exportScriptMethod("signOffer:offer:user:timestamp:", &ScriptTestModule::signOffer, "", true),
        exportScriptMethod("openReceipt:", &ScriptTestModule::openReceipt, "", true),
        exportScriptMethod("unfinishedTransactions", &ScriptTestModule::unfinishedTransactions, "", true),
        exportScriptMethod("stopPurchases", &ScriptTestModule::stopPurchases, "", true),
        // The service modules' world: device, views, TV provider, advertising, reCAPTCHA, images.
        exportScriptMethod("setSystemVersion:resolver:rejecter:", &ScriptTestModule::setSystemVersion),
        exportScriptMethod("setDeviceOrientation:resolver:rejecter:", &ScriptTestModule::setDeviceOrientation),
        exportScriptMethod("screenState:rejecter:", &ScriptTestModule::screenState),
        exportScriptMethod("rootViewTag:rejecter:", &ScriptTestModule::rootViewTag),
        exportScriptMethod("accessibilityOf:names:resolver:rejecter:", &ScriptTestModule::accessibilityOf),
        exportScriptMethod("setTvProvider:resolver:rejecter:", &ScriptTestModule::setTvProvider),
        exportScriptMethod("tvProviderActivity:rejecter:", &ScriptTestModule::tvProviderActivity),
        exportScriptMethod("openedURLs:rejecter:", &ScriptTestModule::openedURLs),
        exportScriptMethod("tvAppSubscription:rejecter:", &ScriptTestModule::tvAppSubscription),
        exportScriptMethod("setInfoEntry:value:resolver:rejecter:", &ScriptTestModule::setInfoEntry),
        exportScriptMethod("serve:path:status:body:resolver:rejecter:", &ScriptTestModule::serve),
        exportScriptMethod("serverRequests:resolver:rejecter:", &ScriptTestModule::serverRequests),
        exportScriptMethod("setAdvertising:resolver:rejecter:", &ScriptTestModule::setAdvertising),
        exportScriptMethod("advertisingFacts:rejecter:", &ScriptTestModule::advertisingFacts),
        exportScriptMethod("askForTracking:rejecter:", &ScriptTestModule::askForTracking),
        exportScriptMethod("setRecaptchaService:resolver:rejecter:", &ScriptTestModule::setRecaptchaService),
        exportScriptMethod("verifyRecaptcha:action:siteKey:resolver:rejecter:", &ScriptTestModule::verifyRecaptcha),
        exportScriptMethod("encodeImage:width:height:rectangles:exifOrientation:resolver:rejecter:",
                           &ScriptTestModule::encodeImage),
        exportScriptMethod("imagePixels:points:resolver:rejecter:", &ScriptTestModule::imagePixels),
        exportScriptMethod("imageFixture:resolver:rejecter:", &ScriptTestModule::imageFixture),
    };
  }
  std::shared_ptr<DispatchQueue> moduleMethodQueue() override { return DispatchQueue::main(); }
  Dictionary moduleConstants() override {
    return {{"baseURL", run().baseURL},
            {"slowdown", test_support::kSanitizerSlowdown},
            {"licenseURL", run().licenseEndpoint->licenseUrl() + "?token=secret-token"},
            {"applicationCertificate", LicenseServer().settings().applicationCertificate.base64EncodedString()},
            {"castNamespaces", Dictionary{{"media", CastNamespace::kMedia},
                                          {"receiver", CastNamespace::kReceiver},
                                          {"custom", cast_bridge::RNCastCustomMessageNamespace::kValue}}}};
  }

  // A line of the harness's report, to standard output at once.
  void report(std::string line) { std::cout << line << std::endl; }
  void finish(int64_t passed, int64_t failed) { stop(failed == 0 && passed > 0 ? 0 : 1); }
  Array systemLog() { return lines(run().log->systemLines()); }
  Array printedLines() { return lines(run().log->printedLines()); }
  // The system log writes every line again until a burst of one kind is summarised, as at launch.
  void forgetRepeatedLogLines() { Log::forgetRepeatedLines(); }

  // A hardware key press ("down", "up" or "both") of characters, to the key window.
  void pressKey(std::string characters, std::string phase, PromiseResolver resolve, PromiseRejecter reject) {
    auto key = std::make_shared<UIKey>(characters, characters, 0, UIKeyboardHIDUsage::keyboardUnknown);
    auto application = UIApplication::sharedApplication();
    if (phase != "down" && phase != "up" && phase != "both") return reject("E_PHASE", "down, up or both", nullptr);
    if (phase != "up") application->sendPresses(UIPressPhase::began, {UIPress::withKey(UIPressPhase::began, key)});
    if (phase != "down") application->sendPresses(UIPressPhase::ended, {UIPress::withKey(UIPressPhase::ended, key)});
    resolve();
  }
  // Resolves once the method queue of a module ran what it holds now (a listener count, a setting).
  void flushModule(std::string name, PromiseResolver resolve, PromiseRejecter reject) {
    auto host = appHost();
    auto module = host ? host->module(name) : nullptr;
    if (!module) return reject("E_MODULE", "no module named " + name, nullptr);
    module->methodQueue()->async([resolve] { DispatchQueue::main()->async([resolve] { resolve(); }); });
  }
  void isSplashScreenVisible(PromiseResolver resolve, PromiseRejecter) { resolve(SplashScreen::isVisible()); }
  // The user continues a web-page activity in the app; answers the app delegate's answer.
  void continueUserActivity(std::string url, PromiseResolver resolve, PromiseRejecter reject) {
    auto parsed = URL::fromString(url);
    if (!parsed) return reject("E_URL", "not a URL: " + url, nullptr);
    auto activity = std::make_shared<NSUserActivity>("NSUserActivityTypeBrowsingWeb");
    activity->setWebpageURL(*parsed);
    resolve(UIApplication::sharedApplication()->continueUserActivity(activity));
  }
  // A link the engagement service opens (from a message or a notification).
  void openEngagementLink(std::string url) {
    if (auto parsed = URL::fromString(url)) veltaro::BrazeReactModule::openURL(*parsed);
  }

  // MARK: downloads: servers the script can break, and the download session's limits

  // A new server over the fixtures, answering its base URL. rules: { fail: { path: status },
  // delay: { path: milliseconds }, truncate: [path] } (see LoopbackServer).
  void startServer(Dictionary rules, PromiseResolver resolve, PromiseRejecter reject) {
    auto server = std::make_unique<test_support::LoopbackServer>();
    for (const auto& [kind, paths] : rules) {
      const bool byPath = paths.isDictionary() && (kind == "fail" || kind == "delay");
      if (!byPath && !(kind == "truncate" && paths.isArray())) return reject("E_RULE", "unknown rule " + kind, nullptr);
      for (const auto& [path, number] : byPath ? paths.asDictionary() : Dictionary()) {
        if (!number.isNumber()) return reject("E_RULE", kind + " " + path + " needs a number", nullptr);
        if (kind == "fail") server->failPath(path, static_cast<int>(number.asDouble()));
        if (kind == "delay") server->delayPath(path, std::chrono::milliseconds(static_cast<int64_t>(number.asDouble())));
      }
      for (const auto& path : byPath ? Array() : paths.asArray()) {
        if (!path.isString()) return reject("E_RULE", "truncate takes paths", nullptr);
        server->truncatePath(path.asString());
      }
    }
    server->start();
    std::string baseURL = server->url("/");
    run().servers[baseURL] = std::move(server);
    resolve(baseURL);
  }
  // The server goes away: its connections close and its port refuses.
  void stopServer(std::string baseURL, PromiseResolver resolve, PromiseRejecter reject) {
    auto found = run().servers.find(baseURL);
    if (found == run().servers.end()) return reject("E_SERVER", "no server at " + baseURL, nullptr);
    found->second->stop();
    resolve();
  }
  // The paths a started server was asked for, in order of arrival.
  Array requestedPaths(std::string baseURL) {
    Array paths;
    auto found = run().servers.find(baseURL);
    if (found == run().servers.end()) return paths;
    for (const auto& request : found->second->requests()) paths.push_back(request.path);
    return paths;
  }
  // Files of a download task in flight at once, and the bytes the downloads folder may still take
  // (null: the volume's free space).
  void setDownloadLimits(int64_t maxConcurrentFetches, std::optional<int64_t> spareBytes) {
    std::optional<uint64_t> quota;
    if (spareBytes) {
      quota = AVAssetDownloadPackage::bytesInDownloadsFolder() + static_cast<uint64_t>(std::max<int64_t>(0, *spareBytes));
    }
    AVAssetDownloadURLSession::setSettings({static_cast<size_t>(std::max<int64_t>(1, maxConcurrentFetches)), quota});
  }

  // A file of the app's home (its folders made), as a file URL: what a hostile playlist may name.
  std::string writeHomeFile(std::string relativePath, std::string text) {
    const std::filesystem::path path = std::filesystem::path(FileManager::defaultManager().homeDirectory()) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return URL::fileURLWithPath(path.string()).absoluteString();
  }
  // The files below a folder of the home, as paths relative to the home, sorted.
  Array homeFiles(std::string folder) {
    return homeFilesWhere(folder, [](const std::filesystem::path&) { return true; });
  }
  // The files anywhere in the home whose bytes hold text, as paths relative to the home, sorted.
  Array homeFilesContaining(std::string text) {
    return homeFilesWhere("", [&](const std::filesystem::path& path) {
      std::ifstream file(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      return bytes.find(text) != std::string::npos;
    });
  }
  static Array homeFilesWhere(const std::string& folder, const std::function<bool(const std::filesystem::path&)>& test) {
    const std::filesystem::path home = FileManager::defaultManager().homeDirectory();
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(home / folder, error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_regular_file() && test(it->path())) found.push_back(it->path().lexically_relative(home).string());
    }
    std::sort(found.begin(), found.end());
    return Array(found.begin(), found.end());
  }

  // --- The simulated world of the media modules: licences, the lock-screen panel, the FaceTime call,
  // the AirPlay button.

  // The licence server on loopback: {url, certificate (base64)}.
  void licenseServer(PromiseResolver resolve, PromiseRejecter reject) {
    resolve(Dictionary{{"url", run().licenseEndpoint->licenseUrl()},
                       {"certificate", LicenseServer().settings().applicationCertificate.base64EncodedString()}});
  }
  // What the lock-screen panel shows (its values, and the artwork's size), or null.
  Value nowPlayingInfo() {
    auto info = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
    if (!info) return nullptr;
    Dictionary shown = info->values();
    if (const auto& artwork = info->artwork()) {
      shown.set("artwork", Dictionary{{"width", artwork->bounds().width}, {"height", artwork->bounds().height}});
    }
    return shown;
  }
  // A remote command's state: {enabled, handlers, preferredIntervals (skips only)}.
  void remoteCommand(std::string name, PromiseResolver resolve, PromiseRejecter reject) {
    auto command = remoteCommandNamed(name);
    if (!command) return reject("E_COMMAND", "no remote command named " + name, nullptr);
    Dictionary state{{"enabled", command->isEnabled()}, {"handlers", static_cast<int64_t>(command->targetCount())}};
    if (auto skip = std::dynamic_pointer_cast<MPSkipIntervalCommand>(command)) {
      Array intervals;
      for (double interval : skip->preferredIntervals()) intervals.push_back(interval);
      state.set("preferredIntervals", intervals);
    }
    resolve(state);
  }
  // The user presses a remote command with the press's {interval, positionTime}; answers the
  // handler's status, or null when the system delivered nothing.
  void pressRemoteCommand(std::string name, std::optional<Dictionary> event, PromiseResolver resolve,
                          PromiseRejecter reject) {
    auto command = remoteCommandNamed(name);
    if (!command) return reject("E_COMMAND", "no remote command named " + name, nullptr);
    MPRemoteCommandEvent press;
    const Value* interval = event ? event->find("interval") : nullptr;
    const Value* position = event ? event->find("positionTime") : nullptr;
    if (interval && interval->isNumber()) press.interval = interval->asDouble();
    if (position && position->isNumber()) press.positionTime = position->asDouble();
    auto status = command->press(press);
    if (!status) return resolve(nullptr);
    static const char* const kStatusNames[] = {"success", "noSuchContent", "noActionableNowPlayingItem",
                                               "deviceNotFound", "commandFailed"};
    resolve(kStatusNames[static_cast<int>(*status)]);
  }
  // The activity the system offers to continue: {activityType, externalMediaContentIdentifier}, or null.
  void currentUserActivity(PromiseResolver resolve, PromiseRejecter) {
    auto activity = NSUserActivity::currentActivity();
    if (!activity) return resolve(nullptr);
    resolve(Dictionary{{"activityType", activity->activityType()},
                       {"externalMediaContentIdentifier", activity->externalMediaContentIdentifier()}});
  }
  void setFaceTimeCallActive(bool active) { GroupActivitiesSimulation::shared().setFaceTimeCallActive(active); }
  // While failing, the system refuses to activate a group activity.
  void setGroupActivationFailing(bool failing) {
    GroupActivitiesSimulation::shared().setActivationFailure(
        failing ? Error::make("GroupActivities.test", 1, {{"NSLocalizedDescription", "activation refused"}}) : nullptr);
  }
  // Another participant of the call starts watching video (the group's encoded video); answers the
  // session's index once the app has been offered it.
  void startGroupWatchFromParticipant(Dictionary video, PromiseResolver resolve, PromiseRejecter) {
    DispatchQueue::global()->async([video = std::move(video), resolve] {
      auto& simulation = GroupActivitiesSimulation::shared();
      simulation.startSessionFromParticipant(tarsel::SharePlayActivity::activityIdentifier(),
                                             Dictionary{{"video", video}});
      resolve(static_cast<int64_t>(simulation.sessions().size() - 1));
    });
  }
  // Someone in session index moves the group to video.
  void setGroupWatchVideo(int64_t index, Dictionary video, PromiseResolver resolve, PromiseRejecter reject) {
    auto sessions = GroupActivitiesSimulation::shared().sessions();
    if (index < 0 || index >= static_cast<int64_t>(sessions.size())) {
      return reject("E_SESSION", "no group session " + std::to_string(index), nullptr);
    }
    auto session = sessions[index];
    session->setActivityPayload(Dictionary{{"video", std::move(video)}});
    resolve();
  }
  // Every group session so far: {state, video, participants (how many are active)}.
  Array groupSessions() {
    static const char* const kStateNames[] = {"waiting", "joined", "invalidated"};
    Array described;
    for (const auto& session : GroupActivitiesSimulation::shared().sessions()) {
      const Value payload = session->activityPayload();
      const Value* video = payload.find("video");
      described.push_back(Dictionary{{"state", kStateNames[static_cast<int>(session->state().kind)]},
                                     {"video", video ? *video : Value(nullptr)},
                                     {"participants", static_cast<int64_t>(session->activeParticipants().size())}});
    }
    return described;
  }
  // The players shown in the view under tag, by their layers: [{rate, width, height}] (the layer's size).
  void playersInView(int64_t tag, PromiseResolver resolve, PromiseRejecter reject) {
    auto host = appHost();
    auto view = host ? host->viewForScriptTag(tag) : nullptr;
    if (!view) return reject("E_VIEW", "no view under tag " + std::to_string(tag), nullptr);
    Array players;
    for (const auto& sublayer : view->layer()->sublayers()) {
      auto layer = std::dynamic_pointer_cast<AVPlayerLayer>(sublayer);
      if (!layer) continue;
      players.push_back(Dictionary{{"rate", layer->player() ? static_cast<double>(layer->player()->rate()) : 0.0},
                                   {"width", layer->frame().size.width},
                                   {"height", layer->frame().size.height}});
    }
    resolve(players);
  }
  // The AirPlay button under tag: its tint colours as [red, green, blue, alpha] and its inner button
  // ({accessibilityLabel, width, height}, null before the picker made it).
  void airPlayButton(int64_t tag, PromiseResolver resolve, PromiseRejecter reject) {
    auto host = appHost();
    auto view = std::dynamic_pointer_cast<media_bridge::RNAirPlay>(host ? host->viewForScriptTag(tag) : nullptr);
    if (!view) return reject("E_VIEW", "no AirPlay button under tag " + std::to_string(tag), nullptr);
    const auto color = [](const UIColorPtr& color) -> Value {
      if (!color) return nullptr;
      return Array{color->red(), color->green(), color->blue(), color->alpha()};
    };
    const auto& picker = view->routePicker();
    Value button = nullptr;
    for (const auto& subview : picker->subviews()) {
      if (auto found = std::dynamic_pointer_cast<UIButton>(subview)) {
        const auto& label = found->accessibilityLabel();
        button = Dictionary{{"accessibilityLabel", label ? Value(*label) : Value(nullptr)},
                            {"width", found->frame().size.width},
                            {"height", found->frame().size.height}};
        break;
      }
    }
    resolve(Dictionary{{"activeTintColor", color(picker->activeTintColor())},
                       {"tintColor", color(picker->tintColor())},
                       {"prioritizesVideoDevices", picker->prioritizesVideoDevices()},
                       {"button", button}});
  }

  // The device profile of the profile file's lines, over the defaults.
  void installDeviceProfile(std::string lines, PromiseResolver resolve, PromiseRejecter reject) {
    auto profile = DeviceProfile::parse(lines);
    if (!profile) return reject("E_PROFILE", profile.error(), nullptr);
    DeviceProfile::install(std::move(*profile));
    resolve();
  }

  // The simulated cast receiver on loopback, with the app's receiver applications: started once,
  // it answers its device id; the members below steer it (see SimulatedCastReceiver).
  void startCastReceiver(PromiseResolver resolve, PromiseRejecter reject) {
    if (!run().castReceiver) {
      SimulatedCastReceiver::Configuration configuration;
      configuration.applicationIDs = cast_bridge::RNCastReceiverApplicationID::all();
      ErrorPtr error;
      run().castReceiver = SimulatedCastReceiver::start(configuration, &error);
      if (!run().castReceiver) return reject("E_CAST_RECEIVER", error ? error->localizedDescription() : "", nullptr);
    }
    resolve(run().castReceiver->receiverEntry().deviceId);
  }
  Dictionary castReceiverState() {
    auto state = castReceiver().snapshot();
    Array messages;
    for (auto& message : state.customMessages) messages.push_back(message);
    return {{"runningApplicationID", state.runningApplicationID ? Value(*state.runningApplicationID) : Value()},
            {"sessionID", state.sessionID ? Value(*state.sessionID) : Value()},
            {"playerState", state.playerState},
            {"position", state.position},
            {"deviceVolume", state.deviceVolume},
            {"deviceMuted", state.deviceMuted},
            {"streamVolume", state.streamVolume},
            {"customMessages", messages}};
  }
  void castReceiverRefusesLaunch(bool refuses) { castReceiver().setRefusesLaunch(refuses); }
  // The next command of that type ("PAUSE", "SET_VOLUME", ...) is refused with INVALID_REQUEST.
  void castReceiverFailsNext(std::string type) { castReceiver().failNextCommand(type); }
  void castReceiverStalls(bool stalled) { castReceiver().setStalled(stalled); }
  void castReceiverDropsConnections() { castReceiver().dropConnections(); }
  void castReceiverStopsApplication() { castReceiver().stopApplication(); }
  void castReceiverSends(std::string namespaceName, std::string payload) {
    castReceiver().sendFromApplication(namespaceName, payload);
  }
  // Bytes (0 to 255) as they are, where no frame may be whole.
  void castReceiverSendsBytes(std::vector<int> bytes) {
    castReceiver().sendRawBytes(std::string(bytes.begin(), bytes.end()));
  }

  // The store's settings, changed by the keys given: "purchaseAnswer" ("buy", "cancel", "fail",
  // "failWithoutError", "askToBuy", "interrupt"), "failureCode", "storefrontCountryCode", and the
  // failure codes of the "productsRequest", "receiptRefresh" and "restore" requests (null: none).
  void storeSettings(Dictionary changes) {
    static const std::map<std::string, StoreSettings::PurchaseAnswer> answers{
        {"buy", StoreSettings::PurchaseAnswer::buy},
        {"cancel", StoreSettings::PurchaseAnswer::cancel},
        {"fail", StoreSettings::PurchaseAnswer::fail},
        {"failWithoutError", StoreSettings::PurchaseAnswer::failWithoutError},
        {"askToBuy", StoreSettings::PurchaseAnswer::askToBuy},
        {"interrupt", StoreSettings::PurchaseAnswer::interrupt}};
    // A value of the wrong type throws, which the host logs.
    auto code = [](const Value& value) { return static_cast<int64_t>(value.asDouble()); };
    auto failureCode = [&](const char* key, std::optional<int64_t>& failure) {
      if (const Value* value = changes.find(key)) failure = value->isNull() ? std::nullopt : std::optional(code(*value));
    };
    run().store->updateSettings([&](StoreSettings& settings) {
      if (const Value* answer = changes.find("purchaseAnswer")) settings.purchaseAnswer = answers.at(answer->asString());
      if (const Value* failure = changes.find("failureCode")) settings.failureCode = code(*failure);
      if (const Value* country = changes.find("storefrontCountryCode")) settings.storefrontCountryCode = country->asString();
      failureCode("productsRequest", settings.productsRequestFailureCode);
      failureCode("receiptRefresh", settings.receiptRefreshFailureCode);
      failureCode("restore", settings.restoreFailureCode);
    });
  }
  void storeAnswersAskToBuy(bool approve) { run().store->store().answerAskToBuy(approve); }
  void storeResolvesInterruptedPurchases() { run().store->store().resolveInterruptedPurchases(); }
  void storeRenewsSubscription(std::string product) { run().store->store().renewSubscription(product); }
  // The developer's server: the offer dictionary the script hands to a purchase, with a fresh nonce and
  // the timestamp in milliseconds since 1970 (now when null).
  Dictionary signOffer(std::string product, std::string offer, std::string user, std::optional<double> timestamp) {
    auto discount = run().store->store().signPromotionalOffer(
        product, offer, user, UUID(), timestamp.value_or(Date::now().timeIntervalSince1970() * 1000));
    return {{"offerIdentifier", discount.identifier},
            {"keyIdentifier", discount.keyIdentifier},
            {"nonce", discount.nonce.uuidString()},
            {"signature", discount.signature},
            {"timestamp", std::to_string(static_cast<int64_t>(discount.timestamp))}};
  }
  // What a receipt holds once its signature is checked against the store's certificate, read with
  // a generic ASN.1 reader under the public field names; null otherwise.
  Value openReceipt(std::string base64) {
    auto container = Data::fromBase64(base64);
    return container ? test_support::readAppReceipt(*container, run().store->store().receiptCertificatePEM()) : Value();
  }
  // The product of each transaction still in the payment queue, unfinished.
  Array unfinishedTransactions() {
    Array products;
    for (const auto& transaction : SKPaymentQueue::defaultQueue()->transactions()) {
      products.push_back(transaction->payment.productIdentifier);
    }
    return products;
  }
  // As if the app were killed: the purchase module and the payment queue go, the queue's journal in the
  // home stays; the next call to the module starts them anew, as a relaunched app would.
  void stopPurchases() {
    veltaro::InAppPurchaseBridge::setIap(nullptr);
    SKPaymentQueue::resetDefaultQueue();
  }

 private:
  static SimulatedCastReceiver& castReceiver() {
    if (!run().castReceiver) throw std::logic_error("startCastReceiver() first");
    return *run().castReceiver;
  }

  // The service modules' world. Each resolves once done, so a test can await it before the next step.

  // The device's system version from now on, and how the user holds it (a device orientation).
  void setSystemVersion(std::string version, PromiseResolver resolve, PromiseRejecter) {
    DeviceProfile::update([&](DeviceProfile& device) { device.systemVersion = version; });
    resolve();
  }
  void setDeviceOrientation(int64_t orientation, PromiseResolver resolve, PromiseRejecter reject) {
    if (orientation < 0 || orientation > 6) return reject("E_ORIENTATION", "a device orientation is 0 to 6", nullptr);
    UIDevice::currentDevice()->setOrientation(static_cast<UIDeviceOrientation>(orientation));
    resolve();
  }
  // What the key window shows: its bars, its orientation, the device's, and the mask the app answers.
  void screenState(PromiseResolver resolve, PromiseRejecter reject) {
    auto application = UIApplication::sharedApplication();
    auto window = application->keyWindow();
    if (!window) return reject("E_WINDOW", "no key window", nullptr);
    resolve(Dictionary{
        {"statusBarHidden", window->statusBarHidden()},
        {"homeIndicatorHidden", window->homeIndicatorAutoHidden()},
        {"interfaceOrientation", static_cast<int64_t>(window->interfaceOrientation())},
        {"deviceOrientation", static_cast<int64_t>(UIDevice::currentDevice()->orientation())},
        {"supportedOrientations", static_cast<int64_t>(application->supportedInterfaceOrientationsForWindow(window))}});
  }

  // The tag of the app's root view, under which the script adds its views.
  void rootViewTag(PromiseResolver resolve, PromiseRejecter reject) {
    auto delegate = run().delegate.lock();
    if (!delegate || !delegate->rootView()) return reject("E_ROOT", "no root view", nullptr);
    resolve(delegate->rootView()->rootTag());
  }
  // How an assistive technology reads the view of tag: its container type, whether it groups its
  // children, and the elements under it in reading order, each named by its tag among names (else null).
  void accessibilityOf(int64_t tag, std::vector<int64_t> names, PromiseResolver resolve, PromiseRejecter reject) {
    auto host = appHost();
    auto view = host ? host->viewForScriptTag(tag) : nullptr;
    if (!view) return reject("E_VIEW", "no view has the tag " + std::to_string(tag), nullptr);
    Array order;
    for (const auto& element : UIAccessibilityElementsInReadingOrder(view)) {
      auto name = std::find_if(names.begin(), names.end(), [&](int64_t t) { return host->viewForScriptTag(t) == element; });
      order.push_back(name == names.end() ? Value() : Value(*name));
    }
    resolve(Dictionary{{"containerType", static_cast<int64_t>(view->accessibilityContainerType())},
                       {"groupsChildren", view->shouldGroupAccessibilityChildren()},
                       {"readingOrder", std::move(order)}});
  }

  // The TV provider's settings, from their defaults: accessStatus, answer (the user's on the sign-in
  // screen), providerIdentifier, signedInProvider, expiry (seconds since 2001), busyRequests.
  void setTvProvider(Dictionary changes, PromiseResolver resolve, PromiseRejecter reject) {
    SimulatedTvProvider::Settings settings;
    for (const auto& [key, value] : changes) {
      bool taken = true;
      if (key == "accessStatus" && value.isString() && named(kAccessStatuses, value.asString())) {
        settings.accessStatus = *named(kAccessStatuses, value.asString());
      } else if (key == "answer" && value.isString() && named(kSignInAnswers, value.asString())) {
        settings.answer = *named(kSignInAnswers, value.asString());
      } else if (key == "providerIdentifier" && value.isString()) {
        settings.providerIdentifier = value.asString();
      } else if (key == "signedInProvider" && value.isString()) {
        settings.signedInProvider = value.asString();
      } else if (key == "expiry" && value.isNumber()) {
        settings.authenticationExpirationDate = Date::fromTimeIntervalSinceReferenceDate(value.asDouble());
      } else if (key == "busyRequests" && value.isInteger()) {
        settings.temporarilyUnavailableRequests = static_cast<int>(value.asInteger());
      } else {
        taken = false;
      }
      if (!taken) return reject("E_SETTING", "not a TV provider setting: " + key + " = " + value.description(), nullptr);
    }
    SimulatedTvProvider::shared()->setSettings(std::move(settings));
    resolve();
  }
  // How often the provider was asked and the user acted on a sign-in screen, and whether the key
  // window's root presents a screen now.
  void tvProviderActivity(PromiseResolver resolve, PromiseRejecter) {
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    auto provider = SimulatedTvProvider::shared();
    resolve(Dictionary{{"requests", provider->requestCount()},
                       {"signInScreens", provider->signInScreenCount()},
                       {"presenting", root && root->presentedViewController()}});
  }
  void openedURLs(PromiseResolver resolve, PromiseRejecter) { resolve(lines(UIApplication::sharedApplication()->openedURLs())); }
  // The subscription the system's TV app sees, or null.
  void tvAppSubscription(PromiseResolver resolve, PromiseRejecter) {
    auto subscription = VSSubscriptionRegistrationCenter::defaultSubscriptionRegistrationCenter()->currentSubscription();
    if (!subscription) return resolve(nullptr);
    resolve(Dictionary{{"accessLevel", static_cast<int64_t>(subscription->accessLevel)},
                       {"expiresInDistantFuture", subscription->expirationDate == Date::distantFuture()},
                       {"tierIdentifiers", lines(subscription->tierIdentifiers)}});
  }

  // The app's Info with key set to value (removed for null), from now on.
  void setInfoEntry(std::string key, Value value, PromiseResolver resolve, PromiseRejecter reject) {
    Dictionary info = Bundle::main()->infoDictionary();
    if (value.isNull()) {
      info.erase(key);
    } else {
      info.set(key, std::move(value));
    }
    std::string error;
    auto bundle = appBundleWithInfo(info, &error);
    if (!bundle) return reject("E_BUNDLE", error, nullptr);
    Bundle::setMain(std::move(bundle));
    resolve();
  }
  // The loopback server answers method and path with status and body (JSON) from now on.
  void serve(std::string method, std::string path, int64_t status, std::string body, PromiseResolver resolve,
             PromiseRejecter) {
    run().server->handle(std::move(method), std::move(path), [status, body](const test_support::LoopbackRequest&) {
      return test_support::LoopbackResponse{static_cast<int>(status), body, "application/json", {}};
    });
    resolve();
  }
  void serverRequests(std::string path, PromiseResolver resolve, PromiseRejecter) {
    Array requests;
    for (const auto& request : run().server->requestsFor(path)) {
      auto type = request.headers.find("content-type");
      requests.push_back(Dictionary{{"method", request.method},
                                    {"body", request.body},
                                    {"contentType", type == request.headers.end() ? Value() : Value(type->second)}});
    }
    resolve(std::move(requests));
  }

  // The advertising world, from its defaults: advertisingTracking (the user's setting), trackingStatus,
  // trackingAnswer (the user's answer when asked), attributionToken (null: none can be made),
  // conversionValueRefused.
  void setAdvertising(Dictionary changes, PromiseResolver resolve, PromiseRejecter reject) {
    ASIdentifierManager::sharedManager()->resetSimulation();
    AAAttribution::resetSimulation();
    ATTrackingManager::resetSimulation();
    SKAdNetwork::resetConversionValues();
    for (const auto& [key, value] : changes) {
      bool taken = true;
      if (key == "advertisingTracking" && value.isBool()) {
        ASIdentifierManager::sharedManager()->setAdvertisingTrackingEnabled(value.asBool());
      } else if (key == "trackingStatus" && value.isString() && named(kTrackingStatuses, value.asString())) {
        ATTrackingManager::setSimulatedStatus(*named(kTrackingStatuses, value.asString()));
      } else if (key == "trackingAnswer" && value.isString() && named(kTrackingStatuses, value.asString())) {
        ATTrackingManager::setSimulatedAnswer(*named(kTrackingStatuses, value.asString()));
      } else if (key == "attributionToken" && (value.isNull() || value.isString())) {
        AAAttribution::setSimulatedToken(
            value.isNull() ? std::nullopt : std::optional(value.asString()),
            value.isNull() ? Error::make(AAAttribution::kErrorDomain, AAAttribution::kInternalError) : nullptr);
      } else if (key == "conversionValueRefused" && value.isBool()) {
        SKAdNetwork::setConversionValueUpdateError(
            value.asBool() ? Error::make(SKAdNetwork::kErrorDomain, SKAdNetwork::kInvalidConversionValue) : nullptr);
      } else {
        taken = false;
      }
      if (!taken) return reject("E_SETTING", "not an advertising setting: " + key + " = " + value.description(), nullptr);
    }
    resolve();
  }
  // The device's advertising identifier, the install's attribution token, and the conversion values taken.
  void advertisingFacts(PromiseResolver resolve, PromiseRejecter) {
    auto taken = SKAdNetwork::conversionValues();
    Dictionary facts{{"advertisingId", ASIdentifierManager::sharedManager()->advertisingIdentifier().uuidString()},
                     {"attributionToken", nullptr},
                     {"conversionValues", Array(taken.begin(), taken.end())}};
    if (auto token = AAAttribution::attributionToken()) facts.set("attributionToken", *token);
    resolve(std::move(facts));
  }
  // The system asks the user whether the app may track them; resolves with the status then.
  void askForTracking(PromiseResolver resolve, PromiseRejecter) {
    ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(
        [resolve](ATTrackingManagerAuthorizationStatus status) { resolve(trackingStatusName(status)); });
  }

  // The reCAPTCHA service from its defaults: failure (none, networkError, internalError, noAnswer) and
  // siteKeys (the keys it knows).
  void setRecaptchaService(Dictionary changes, PromiseResolver resolve, PromiseRejecter reject) {
    SimulatedRecaptchaService::Settings settings;
    for (const auto& [key, value] : changes) {
      bool taken = true;
      if (key == "failure" && value.isString() && named(kRecaptchaFailures, value.asString())) {
        settings.failure = *named(kRecaptchaFailures, value.asString());
      } else if (auto keys = ScriptArgument<std::vector<std::string>>::fromValue(value); key == "siteKeys" && keys) {
        settings.siteKeys = std::set<std::string>(keys->begin(), keys->end());
      } else {
        taken = false;
      }
      if (!taken) return reject("E_SETTING", "not a reCAPTCHA setting: " + key + " = " + value.description(), nullptr);
    }
    SimulatedRecaptchaService::shared()->setSettings(std::move(settings));
    resolve();
  }
  // What the site's server finds of token for action and site key (the app's when null).
  void verifyRecaptcha(std::string token, std::string action, std::optional<std::string> siteKey,
                       PromiseResolver resolve, PromiseRejecter) {
    auto verdict =
        SimulatedRecaptchaService::shared()->verify(token, siteKey.value_or(veltaro::ReCaptcha::siteKey()), action);
    resolve(Dictionary{{"success", verdict.success}, {"error", verdict.error}});
  }

  // A width x height image as base64 of a PNG, or of a JPEG (alpha dropped) with an EXIF orientation:
  // transparent, then each rectangle [x, y, width, height, red, green, blue, alpha] (0 to 255) painted
  // over it in turn.
  void encodeImage(std::string format, int64_t width, int64_t height, std::vector<std::vector<int64_t>> rectangles,
                   std::optional<int64_t> exifOrientation, PromiseResolver resolve, PromiseRejecter reject) {
    if (width <= 0 || height <= 0 || width * height > 4096 * 4096) return reject("E_SIZE", "not an image size", nullptr);
    auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    std::vector<uint8_t> pixels(w * h * 4);
    for (const auto& r : rectangles) {
      if (r.size() != 8) return reject("E_RECTANGLE", "a rectangle is [x, y, width, height, r, g, b, a]", nullptr);
      for (int64_t y = std::max<int64_t>(r[1], 0); y < std::min(r[1] + r[3], height); ++y) {
        for (int64_t x = std::max<int64_t>(r[0], 0); x < std::min(r[0] + r[2], width); ++x) {
          std::copy(r.begin() + 4, r.end(), pixels.begin() + (y * width + x) * 4);
        }
      }
    }
    std::optional<Data> encoded;
    if (format == "png") encoded = PNGEncoder::encode(CGImage(w, h, pixels));
    if (format == "jpeg") {
      std::optional<uint16_t> orientation;
      if (exifOrientation) orientation = static_cast<uint16_t>(*exifOrientation);
      encoded = test_support::encodeJpeg(w, h, pixels, orientation);
    }
    if (!encoded) return reject("E_FORMAT", "png or jpeg, not " + format, nullptr);
    resolve(encoded->base64EncodedString());
  }
  // The format and size of an image given as base64, and its pixels (RGBA) at points given as
  // fractions [x, y] of its width and height.
  void imagePixels(std::string base64, std::vector<std::vector<double>> points, PromiseResolver resolve,
                   PromiseRejecter reject) {
    auto data = Data::fromBase64(base64);
    auto image = data ? CGImageSource::createImage(*data) : nullptr;
    if (!image) return reject("E_IMAGE", "not base64 of an image", nullptr);
    Array samples;
    for (const auto& point : points) {
      if (point.size() != 2 || point[0] < 0 || point[0] >= 1 || point[1] < 0 || point[1] >= 1) {
        return reject("E_POINT", "a point is [x, y], each at least 0 and under 1", nullptr);
      }
      auto x = static_cast<size_t>(point[0] * image->width()), y = static_cast<size_t>(point[1] * image->height());
      const uint8_t* pixel = &image->pixels()[(y * image->width() + x) * 4];
      samples.push_back(Array{pixel[0], pixel[1], pixel[2], pixel[3]});
    }
    resolve(Dictionary{{"format", PNGDecoder::hasSignature(*data) ? "png" : JPEGDecoder::hasSignature(*data) ? "jpeg" : "other"},
                       {"width", static_cast<int64_t>(image->width())},
                       {"height", static_cast<int64_t>(image->height())},
                       {"pixels", std::move(samples)}});
  }
  // A named image of the shared fixtures, as base64: "pngClaimingHugeSize", "pngClaiming7000x7000" (a
  // header only) or "gifTwoFrames".
  void imageFixture(std::string name, PromiseResolver resolve, PromiseRejecter reject) {
    if (name == "pngClaimingHugeSize") return resolve(test_support::pngClaimingHugeSize().base64EncodedString());
    if (name == "pngClaiming7000x7000") {
      return resolve(test_support::pngHeaderClaiming(7000, 7000).base64EncodedString());
    }
    if (name == "gifTwoFrames") return resolve(test_support::gifTwoFrames().base64EncodedString());
    reject("E_FIXTURE", "no image fixture named " + name, nullptr);
  }
};
SCRIPT_REGISTER_MODULE(ScriptTestModule);

// The app's delegate, which also runs the harness before the app's bundle (the test file).
class TestAppDelegate : public veltaro::AppDelegate {
 public:
  explicit TestAppDelegate(std::string harness) : harness_(std::move(harness)) {}

  bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                const std::optional<Dictionary>& launchOptions) override {
    bool launched = AppDelegate::applicationDidFinishLaunchingWithOptions(application, launchOptions);
    // Queued on the script queue now; the bundle is queued once the launch handler is done.
    if (rootView()) rootView()->host()->evaluateScript(harness_, "Harness.js");
    return launched;
  }

 private:
  std::string harness_;
};

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (!file || !(text << file.rdbuf())) return std::nullopt;
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: script_test_runner FILE.js\n";
    return 2;
  }
  std::filesystem::path testFile = std::filesystem::absolute(argv[1]);
  auto harness = readFile(VELTARO_SOURCE_DIR "/tests/script/support/Harness.js");
  if (!harness || !std::filesystem::is_regular_file(testFile)) {
    std::cerr << "script_test_runner: cannot read " << (harness ? testFile.string() : "the harness") << "\n";
    return 2;
  }

  test_support::AppInstallation installation;
  test_support::DeviceProfileScope device;
  test_support::StoreSimulationScope store;
  run().store = &store;
  test_support::LoopbackServer server;
  server.start();
  run().baseURL = server.url("/");
  run().licenseEndpoint = std::make_unique<LicenseServerEndpoint>();
  if (!run().licenseEndpoint->start()) {
    std::cerr << "script_test_runner: the licence server cannot listen\n";
    return 2;
  }
  run().server = &server;
  run().home = installation.home();
  run().testFile = testFile;
  run().log = std::make_unique<test_support::LogCapture>();
  Bundle::setMain(std::make_shared<Bundle>(VELTARO_SOURCE_DIR "/Veltaro/Resources",
                                           std::map<std::string, std::string>{{"main.jsbundle", testFile.string()}}));

  ScriptHost::setBundleFailureHandler([](const std::string& description) {
    std::cout << "not ok - " << description << std::endl;
    stop(1);
  });
  DispatchQueue::main()->asyncAfter(kTimeLimit, [] {
    std::cout << "not ok - the tests did not finish within " << kTimeLimit.count() / 1000 << " seconds" << std::endl;
    stop(1);
  });
  auto delegate = std::make_shared<TestAppDelegate>(*harness);
  run().delegate = delegate;
  UIApplicationMain(argc, argv, [delegate] { return delegate; });
  if (run().castReceiver) run().castReceiver->stop();
  ScriptHost::setBundleFailureHandler(nullptr);
  run().servers.clear();
  run().licenseEndpoint.reset();

  if (run().status != 0) {
    std::cerr << "-- what the app logged --\n" << run().log->allText() << "\n";
  }
  return run().status;
}
