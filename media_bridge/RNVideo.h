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

  // Exported methods.
  void initialize() {}
  void playerInitialize();
  void bindView(int64_t tag);
  void load(std::string manifestUri, std::optional<std::string> licenseUri, std::optional<std::string> certificate,
            double initialPosition);
  void play();
  void pause();
  void enablePip();
  void requestPip(bool enabled, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void seekTo(double position);
  void setAudioTrack(std::string language, std::string trackType);
  void setAirPlayEnabled(bool enabled);
  void setTextTrack(std::optional<std::string> language, std::string trackType);
  void setVolume(double volume);
  void stop(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void zoomIn(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void zoomOut(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void getCurrentPosition(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void getDuration(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void isLiveStream(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void getAudioCodec(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void getVideoCodec(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void setLicense(std::string requestId, std::string license);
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
