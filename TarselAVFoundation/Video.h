#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TarselAVFoundation/AVAssetContainer.h"
#include "TarselAVFoundation/Event.h"
#include "TarselAVFoundation/FairPlayKeySessionManager.h"
#include "TarselAVFoundation/FairPlayLicenseDelegate.h"
#include "TarselAVFoundation/FairPlayLoaderDelegate.h"
#include "TarselAVFoundation/ISharePlayProvider.h"
#include "TarselAVFoundation/ObservationSet.h"
#include "TarselAVFoundation/PlaybackStateListener.h"
#include "TarselAVFoundation/PlaybackStateMachine.h"
#include "TarselAVFoundation/PlayerEvent.h"
#include "TarselAVFoundation/VideoPictureInPicture.h"
#include "TarselAVFoundation/VideoTrackSelection.h"
#include "platform/AVFoundation/AVContentKeySession.h"
#include "platform/AVFoundation/AVPlayer.h"
#include "platform/AVFoundation/AVPlayerItem.h"
#include "platform/AVFoundation/AVPlayerLayer.h"
#include "platform/AVFoundation/AVURLAsset.h"
#include "platform/AVKit/AVPictureInPictureController.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"
#include "platform/UIKit/UIView.h"

namespace tarsel {

// The player of one playback view: loads a clear, protected or downloaded HLS title into an AVPlayer
// shown in the bound view, drives the playback state machine and reports through sixteen events.
// Create with make() on the main thread.
class Video : public platform::NSObject, public FairPlayLicenseDelegate, public PlaybackStateListener {
  struct Token {};

 public:
  using PipControllerPtr = std::shared_ptr<platform::AVPictureInPictureController>;

  static std::shared_ptr<Video> make();
  explicit Video(Token);
  ~Video() override;

  // Sets the shared audio session up for movie playback; a failure is printed.
  static void configureAudioSession();
  // The downloaded copy of manifestUrl when it is playable offline, else a streaming asset.
  static std::shared_ptr<AVAssetContainer> makeAssetContainer(const platform::URL& manifestUrl);

  void bindView(const std::shared_ptr<platform::UIView>& view);
  void load(const std::string& manifestUri, const std::optional<std::string>& licenseUri,
            const std::optional<std::string>& certificate, double initialPositionSeconds);
  void setLicense(const std::string& requestId, const std::string& license);
  void stop();
  void dispose();

  void play();
  void pause();
  void seekTo(double seconds);
  void setVolume(double volume);
  void zoomIn();
  void zoomOut();
  void setAirPlayEnabled(bool enabled);
  bool isAirPlayRouteActive() const;
  void setAudioTrack(const std::string& language, const std::string& trackType);
  void setTextTrack(const std::optional<std::string>& language, const std::string& trackType);

  std::optional<double> getCurrentPosition() const;
  std::optional<double> getDuration() const;
  std::optional<bool> isLiveStream() const;
  std::optional<std::string> getVideoCodec() const;
  std::optional<std::string> getAudioCodec() const;

  void enablePip(bool canStartAutomaticallyFromInline);
  // Starts or stops picture in picture; false without a player or without a controller.
  bool requestPip(bool enabled);

  // The group-watching provider, made on first read; none where group watching is not supported.
  std::shared_ptr<ISharePlayProvider> sharePlaySession();

  // FairPlayLicenseDelegate
  void licenseRequestFailed(const std::string& assetUrl, const platform::ErrorPtr& error) override;
  void makeLicenseRequest(const std::string& requestId, const std::string& serverPlaybackContext,
                          const std::string& inventoryId, const std::string& licenseUri) override;
  // PlaybackStateListener
  void onPlaybackStateChanged(PlaybackState state) override;

  Event<platform::Dictionary> audioTrackChangedEvent;
  Event<platform::Dictionary> errorEvent;
  Event<platform::Dictionary> licenseEvent;
  Event<void> loadEvent;
  Event<PipControllerPtr> pipDidStartEvent;
  Event<PipControllerPtr> pipDidStopEvent;
  Event<PipControllerPtr> pipWillStartEvent;
  Event<PipControllerPtr> pipWillStopEvent;
  Event<platform::Dictionary> playbackBandwidthChangedEvent;
  Event<platform::Dictionary> playbackBitrateChangedEvent;
  Event<PlaybackState> playbackStateChangedEvent;
  Event<platform::AVPlayerItem::Status> playerItemStatusChangedEvent;
  Event<void> seekCompletedEvent;
  Event<platform::Dictionary> textTrackChangedEvent;
  Event<platform::Dictionary> videoSizeChangedEvent;
  Event<double> volumeChangedEvent;

 private:
  struct PendingLoadData {
    std::string manifestUri;
    std::optional<std::string> licenseUri;
    std::optional<std::string> certificate;
    double initialPositionSeconds = 0;
  };
  // What waits for a view; bindView takes it whole.
  struct PendingViewWork {
    std::optional<PendingLoadData> load;
    // A picture-in-picture request: whether it may start automatically from inline playback.
    std::optional<bool> pipCanStartAutomaticallyFromInline;
  };
  // What the script set while there was no player; the set-up takes it whole as it publishes its player.
  struct PendingPlayerSettings {
    double initialVolume = -1.0;  // -1 while none waits
    std::optional<bool> initialExternalPlaybackEnabled;
    std::optional<PendingTextTrackSelection> textTrackSelection;
    std::optional<PendingAudioTrackSelection> audioTrackSelection;
  };

  // The player; without one, keep stores the setting for the set-up to apply and note is logged.
  // Decided and stored under one lock, so a set-up on another thread applies what it does not find.
  platform::AVPlayerPtr playerOrKeep(const std::function<void(PendingPlayerSettings&)>& keep, const char* note);
  void createPlayer(const std::string& manifestUri, const std::optional<std::string>& licenseUri,
                    const std::optional<std::string>& certificate, double initialPositionSeconds);
  void loadAsset(const std::string& manifestUri, const std::optional<std::string>& licenseUri,
                 const std::optional<std::string>& certificate);
  void addObservers(ObservationSet& observations);
  void observePlayer(ObservationSet& observations, const platform::AVPlayerPtr& player);
  void removeObservers();
  // Puts replacement in the slot and ends what the slot held, outside the lock.
  void replaceObservations(ObservationSet Video::*slot, ObservationSet replacement);
  void removeAllEventListeners();
  void setupPip(bool canStartAutomaticallyFromInline);

  void playerDidFinishPlaying();
  void onNewAccessLog();
  void onItemStatusChanged();
  // The item is ready: the machine learns it, with play when the player already plays.
  void giveReadyInputs(platform::AVPlayer& currentPlayer);
  void onMediaSelectionChanged();
  void onItemError();
  void onTimeControlStatusChanged();
  void onExternalPlaybackActiveChanged();
  void onVideoRectChanged(const platform::AVPlayerLayer& layer);
  // Gives the bound layer the player once it has none, on the main thread that owns the layer.
  void attachPlayerToLayer(const platform::AVPlayerPtr& player);
  void onSeekCompleted();
  // Selects on item and reports the selection, unless an external route reports it as it changes.
  void applyAudioTrack(platform::AVPlayerItem& item, const PendingAudioTrackSelection& request);
  void applyTextTrack(platform::AVPlayerItem& item, const PendingTextTrackSelection& request);

  // The current item when a track request applies now; otherwise the request waits in pending for
  // the next player set-up and the answer is none.
  template <class Request>
  platform::AVPlayerItemPtr itemForTrackRequest(std::optional<Request> PendingPlayerSettings::*pending,
                                                Request request);
  // The machine's input for what the player is doing now, or none (paused at a non-zero rate).
  std::optional<PlayerEvent> timeControlInput() const;
  std::shared_ptr<Video> self();

  platform::AVPlayerPtr player() const;
  platform::AVPlayerItemPtr playerItem() const;
  std::shared_ptr<platform::AVPlayerLayer> playerLayer() const;

  // Guards the changeable fields below, written on the main thread, the module's method queue and in
  // observer handlers; never held while calling out (platform, key objects, state machine, events),
  // since those call back into this object on the same thread.
  mutable std::mutex _mutex;
  std::shared_ptr<platform::AVURLAsset> _asset;
  std::shared_ptr<platform::AVContentKeySession> _contentKeySession;
  const std::shared_ptr<FairPlayKeySessionManager> _ksm;
  const std::shared_ptr<FairPlayLoaderDelegate> _loader;
  const std::shared_ptr<PlaybackStateMachine> _playbackStateMachine;
  platform::AVPlayerPtr _player;
  platform::AVPlayerItemPtr _playerItem;
  std::shared_ptr<platform::AVPlayerLayer> _playerLayer;
  // The bound view's size and the layer's picture rectangle.
  ObservationSet _viewObservations;
  // The current item's status, selection, error and notifications, and the player's time control
  // and external playback.
  ObservationSet _playerObservations;
  PendingViewWork _pendingViewWork;
  PendingPlayerSettings _pendingPlayerSettings;
  // Set by stop: track requests wait for the next set-up rather than go to the stopped item.
  bool _pendingPlayerItemChange = false;
  std::optional<PlayerEvent> _prevPlayerEvent;
  // A dispose that found no player: the next set-up disposes instead.
  bool _shouldDispose = false;
  // Written once, inside _sharePlaySessionOnce; read only after it.
  std::once_flag _sharePlaySessionOnce;
  std::shared_ptr<ISharePlayProvider> _sharePlaySession;
  // Unguarded: each guards what it changes, or changes nothing.
  VideoPictureInPicture _pictureInPicture;
  VideoTrackSelection _trackSelection;
};

}  // namespace tarsel
