#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TarselAVFoundation/Video.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptEventEmitter.h"

namespace media_bridge {

// The script layer's video module ("RNVideo"): owns at most one player, forwards the script's calls to
// it, turns fourteen of its events into script events and keeps the remote commands and the
// now-playing rate in step with it. Every event goes out through the instance made last.
class RNVideo : public platform::ScriptEventEmitter {
 public:
  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  RNVideo();
  ~RNVideo() override;

  // The instance made last, while its host keeps it; none before the first.
  static std::shared_ptr<RNVideo> lastCreated();
  // Sends through the instance made last; dropped while it has none or is not connected.
  static void sendEvent(const std::string& name, std::optional<platform::Value> body);

  // The player held now, or none.
  std::shared_ptr<tarsel::Video> video() const;

  platform::Dictionary moduleConstants() override;
  std::vector<std::string> supportedEventNames() const override;
  void moduleDidInitialize() override;

  // Exported methods. Each one after playerInitialize runs once that player exists, in call order.

  // Does nothing: kept for the script layer's start-up.
  void initialize() {}
  // Makes a new player, disposing of the one held.
  void playerInitialize();
  // Shows the player's picture in the view of tag after a short delay, logging a tag with no view.
  void bindView(int64_t tag);
  // Loads the title and plays it from initialPosition seconds, asking the script for licences; a non-finite position is
  // logged and ignored.
  void load(std::string manifestUri, std::optional<std::string> licenseUri, std::optional<std::string> certificate,
            double initialPosition);
  // Plays, and sets the lock-screen rate to 1.
  void play();
  // Pauses, and sets the lock-screen rate to 0.
  void pause();
  // Prepares picture in picture for the bound view, allowed to start by itself when the app leaves.
  void enablePip();
  // Starts or stops picture in picture and resolves enabled; rejects "TODO" without a player or enablePip.
  void requestPip(bool enabled, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Seeks to position seconds; a non-finite position is logged and ignored.
  void seekTo(double position);
  // Selects the first audio rendition in language, a described one when trackType is "Descriptive".
  void setAudioTrack(std::string language, std::string trackType);
  // Whether the player may play on an external (AirPlay) route.
  void setAirPlayEnabled(bool enabled);
  // Selects the first subtitle rendition of trackType in language, or turns subtitles off for null.
  void setTextTrack(std::optional<std::string> language, std::string trackType);
  // Sets the player's volume (0 to 1); a non-finite volume is logged and ignored.
  void setVolume(double volume);
  // Pauses the player and resolves null.
  void stop(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Makes the picture fill the view (cropped) and resolves true.
  void zoomIn(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Makes the picture fit in the view and resolves true.
  void zoomOut(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves the position in seconds; rejects "TODO" without a player.
  void getCurrentPosition(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves the title's duration in seconds; rejects "TODO" without a loaded title.
  void getDuration(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves whether the title is live; rejects "TODO" without a player.
  void isLiveStream(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves the playing title's audio codec, "UNKNOWN" when none is known.
  void getAudioCodec(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves the playing title's video codec, "UNKNOWN" when none is known.
  void getVideoCodec(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Answers the licence request requestId with the licence server's answer (base64).
  void setLicense(std::string requestId, std::string license);
  // Disposes of the player and switches the lock-screen commands off.
  void dispose();

 private:
  std::shared_ptr<RNVideo> self();
  bool onMethodQueue() const;
  // Runs step now, or, while a player change the script asked for earlier is still to be made on the
  // main queue, once it is made: calls made after "playerInitialize" find its player, in the order
  // the script made them. A call from elsewhere than the method queue (a remote command) runs now.
  void inScriptOrder(std::function<void()> step);
  // Makes change on the main queue, in script order; later calls wait for it.
  void changePlayerOnMain(std::function<void(RNVideo&)> change);
  // Method queue: the change asked for is made; runs the steps that waited for it.
  void playerChangeMade();
  void subscribe(tarsel::Video& video);
  // Main thread: the player's title loaded, or its item became ready.
  void onLoaded();
  void onItemReady();

  mutable std::mutex _videoMutex;  // guards _video: written on main, read on every queue; never held while calling out
  std::shared_ptr<tarsel::Video> _video;
  // Method queue only: a player change is on its way to the main queue, and the steps of the calls
  // made since, in order.
  bool _playerChangePending = false;
  std::deque<std::function<void()>> _stepsAfterPlayerChange;
};

}  // namespace media_bridge
