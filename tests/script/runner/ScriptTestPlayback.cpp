/*
 * Exposes the simulated playback world to test scripts: licence server addresses, what the
 * lock-screen panel shows, remote commands, the current user activity, the players in a view and
 * an AirPlay button. remoteCommandNamed turns a script's command name into the shared command
 * centre's object, for both reading a command's state and pressing it. The view-based methods find
 * their view through appHost and the script tag, and reject with E_VIEW when either is missing.
 * Answers are Dictionary and Array values handed to the resolver, and unknown names reject with an
 * error code.
 */
#include "tests/script/runner/ScriptTestArea.h"

#include "media_bridge/RNAirPlay.h"
#include "platform/AVFoundation/AVPlayer.h"
#include "platform/AVFoundation/AVPlayerLayer.h"
#include "platform/Foundation/NSUserActivity.h"
#include "platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "platform/MediaPlayer/MPRemoteCommandCenter.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/Simulation/LicenseServer.h"
#include "platform/Simulation/LicenseServerEndpoint.h"
#include "platform/UIKit/UIButton.h"
#include "tests/script/runner/ScriptTestRun.h"

namespace script_test {
namespace {

using namespace platform;

// A remote command by the name the script uses: "play", "skipForward", "changePlaybackPosition", ...
MPRemoteCommandPtr remoteCommandNamed(const std::string& name) {
  // The table is rebuilt from the shared centre on each call, so it holds whatever command objects
  // the centre has at that moment.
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
  // A linear search that returns the first match; any other name gives nullptr, which both callers
  // turn into an E_COMMAND rejection.
  for (const auto& [commandName, command] : commands) {
    if (name == commandName) return command;
  }
  return nullptr;
}

// The simulated world of playback: licences, the lock-screen panel and its commands, the players in a view, the AirPlay button.
class ScriptTestPlayback : public ScriptModule {
 public:
  // Entries whose selector ends in resolver:rejecter: answer through a promise; nowPlayingInfo has
  // neither and returns its Value directly.
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("licenseServer:rejecter:", &ScriptTestPlayback::licenseServer),
        exportScriptMethod("nowPlayingInfo", &ScriptTestPlayback::nowPlayingInfo, "", true),
        exportScriptMethod("remoteCommand:resolver:rejecter:", &ScriptTestPlayback::remoteCommand),
        exportScriptMethod("pressRemoteCommand:event:resolver:rejecter:", &ScriptTestPlayback::pressRemoteCommand),
        exportScriptMethod("currentUserActivity:rejecter:", &ScriptTestPlayback::currentUserActivity),
        exportScriptMethod("playersInView:resolver:rejecter:", &ScriptTestPlayback::playersInView),
        exportScriptMethod("airPlayButton:resolver:rejecter:", &ScriptTestPlayback::airPlayButton),
    };
  }
  // Reads run().licenseEndpoint, so the endpoint must be set before the script asks for the
  // module's constants. licenseURL carries a fixed token query, and the certificate comes from a
  // default-constructed LicenseServer's settings.
  Dictionary moduleConstants() override {
    return {{"licenseURL", run().licenseEndpoint->licenseUrl() + "?token=secret-token"},
            {"applicationCertificate", LicenseServer().settings().applicationCertificate.base64EncodedString()}};
  }

  // The licence server on loopback: {url, certificate (base64)}.
  void licenseServer(PromiseResolver resolve, PromiseRejecter reject) {
    // The same address as the licenseURL constant but without the token query, and the same
    // default certificate.
    resolve(Dictionary{{"url", run().licenseEndpoint->licenseUrl()},
                       {"certificate", LicenseServer().settings().applicationCertificate.base64EncodedString()}});
  }
  // What the lock-screen panel shows (its values, and the artwork's size), or null.
  Value nowPlayingInfo() {
    auto info = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
    // No info set on the centre answers null rather than an empty dictionary.
    if (!info) return nullptr;
    // A copy of the values, so the added artwork entry does not change the centre's info.
    Dictionary shown = info->values();
    if (const auto& artwork = info->artwork()) {
      // The artwork is reported only by its bounds, e.g. 600 by 400 artwork gives {width: 600,
      // height: 400}.
      shown.set("artwork", Dictionary{{"width", artwork->bounds().width}, {"height", artwork->bounds().height}});
    }
    return shown;
  }
  // A remote command's state: {enabled, handlers, preferredIntervals (skips only)}.
  void remoteCommand(std::string name, PromiseResolver resolve, PromiseRejecter reject) {
    auto command = remoteCommandNamed(name);
    if (!command) return reject("E_COMMAND", "no remote command named " + name, nullptr);
    // targetCount is cast to int64_t so it fits the Value's integer type.
    Dictionary state{{"enabled", command->isEnabled()}, {"handlers", static_cast<int64_t>(command->targetCount())}};
    // Only a command whose object is an MPSkipIntervalCommand gets the preferredIntervals key,
    // e.g. [15] for an interval of 15 seconds; every other command leaves it out.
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
    // A missing event, a missing key or a non-number value leaves that field of the press at its
    // default.
    const Value* interval = event ? event->find("interval") : nullptr;
    const Value* position = event ? event->find("positionTime") : nullptr;
    if (interval && interval->isNumber()) press.interval = interval->asDouble();
    if (position && position->isNumber()) press.positionTime = position->asDouble();
    // An empty optional means nothing was delivered to a handler, which answers null.
    auto status = command->press(press);
    if (!status) return resolve(nullptr);
    // Status names are taken by the status's integer value, so 0 gives "success" and 4 gives
    // "commandFailed".
    static const char* const kStatusNames[] = {"success", "noSuchContent", "noActionableNowPlayingItem",
                                               "deviceNotFound", "commandFailed"};
    resolve(kStatusNames[static_cast<int>(*status)]);
  }
  // The activity the system offers to continue: {activityType, externalMediaContentIdentifier}, or null.
  void currentUserActivity(PromiseResolver resolve, PromiseRejecter) {
    auto activity = NSUserActivity::currentActivity();
    // No current activity answers null.
    if (!activity) return resolve(nullptr);
    resolve(Dictionary{{"activityType", activity->activityType()},
                       {"externalMediaContentIdentifier", activity->externalMediaContentIdentifier()}});
  }
  // The players shown in the view under tag, by their layers: [{rate, width, height}] (the layer's size).
  void playersInView(int64_t tag, PromiseResolver resolve, PromiseRejecter reject) {
    auto host = appHost();
    // A null host (no delegate or no root view) and an unknown tag both end in the same rejection.
    auto view = host ? host->viewForScriptTag(tag) : nullptr;
    if (!view) return reject("E_VIEW", "no view under tag " + std::to_string(tag), nullptr);
    Array players;
    // Only the direct sublayers of the view's own layer are searched, and any that is not an
    // AVPlayerLayer is skipped.
    for (const auto& sublayer : view->layer()->sublayers()) {
      auto layer = std::dynamic_pointer_cast<AVPlayerLayer>(sublayer);
      if (!layer) continue;
      // A layer without a player reports rate 0. Width and height come from the layer's frame, not
      // from the video.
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
    // A view under the tag that is not an RNAirPlay is rejected just like a missing one.
    auto view = std::dynamic_pointer_cast<media_bridge::RNAirPlay>(host ? host->viewForScriptTag(tag) : nullptr);
    if (!view) return reject("E_VIEW", "no AirPlay button under tag " + std::to_string(tag), nullptr);
    // An unset colour becomes null, not a black or clear array.
    const auto color = [](const UIColorPtr& color) -> Value {
      if (!color) return nullptr;
      return Array{color->red(), color->green(), color->blue(), color->alpha()};
    };
    const auto& picker = view->routePicker();
    Value button = nullptr;
    // Takes the first UIButton among the picker's direct subviews; when there is none, button
    // stays null.
    for (const auto& subview : picker->subviews()) {
      if (auto found = std::dynamic_pointer_cast<UIButton>(subview)) {
        const auto& label = found->accessibilityLabel();
        // An unset label is reported as null rather than an empty string.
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
};

}  // namespace

ScriptTestArea playbackArea() { return scriptTestArea<ScriptTestPlayback>(); }

}  // namespace script_test
