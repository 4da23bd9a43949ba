#pragma once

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
#include "TarselAVFoundation/PlaybackStateListener.h"
#include "TarselAVFoundation/PlaybackStateMachine.h"
#include "TarselAVFoundation/PlayerEvent.h"
#include "TarselAVFoundation/SingleRegisterKVO.h"
#include "platform/AVFoundation/AVContentKeySession.h"
#include "platform/AVFoundation/AVPlayer.h"
#include "platform/AVFoundation/AVPlayerItem.h"
#include "platform/AVFoundation/AVPlayerLayer.h"
#include "platform/AVFoundation/AVURLAsset.h"
#include "platform/AVKit/AVPictureInPictureController.h"
#include "platform/AVKit/AVPictureInPictureControllerDelegate.h"
#include "platform/Foundation/NSKeyValueObservation.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"
#include "platform/UIKit/UIView.h"

namespace tarsel {

// A text-track request kept until the next player set-up.
struct PendingTextTrackSelection {
  std::optional<std::string> language;
  std::string trackType;
};

// An audio-track request kept until the next player set-up.
struct PendingAudioTrackSelection {
  std::string language;
  std::string trackType;
};

// The player of one playback view: loads a clear, protected or downloaded HLS title into an AVPlayer
// shown in the bound view, drives the playback state machine and reports through sixteen events.
// Create with make() on the main thread.
class Video : public platform::NSObject,
              public FairPlayLicenseDelegate,
              public PlaybackStateListener,
              public platform::AVPictureInPictureControllerDelegate {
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
  // AVPictureInPictureControllerDelegate
  void pictureInPictureControllerWillStartPictureInPicture(const PipControllerPtr& controller) override;
  void pictureInPictureControllerDidStartPictureInPicture(const PipControllerPtr& controller) override;
  void pictureInPictureControllerWillStopPictureInPicture(const PipControllerPtr& controller) override;
  void pictureInPictureControllerDidStopPictureInPicture(const PipControllerPtr& controller) override;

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

  void createPlayer(const std::string& manifestUri, const std::optional<std::string>& licenseUri,
                    const std::optional<std::string>& certificate, double initialPositionSeconds);
  void loadAsset(const std::string& manifestUri, const std::optional<std::string>& licenseUri,
                 const std::optional<std::string>& certificate);
  void addObservers(SingleRegisterKVO& registry);
  void removeObservers();
  void observePlayer(const platform::AVPlayerPtr& player);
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
  void onAudioTrackChanged();
  void onTextTrackChanged(const std::string& requestedWord);

  // The current item when a track request applies now; otherwise the request waits in pending for
  // the next player set-up and the answer is none.
  template <class Request>
  platform::AVPlayerItemPtr itemForTrackRequest(std::optional<Request>& pending, Request request);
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
  PipControllerPtr _pipController;
  const std::shared_ptr<PlaybackStateMachine> _playbackStateMachine;
  platform::AVPlayerPtr _player;
  platform::AVPlayerItemPtr _playerItem;
  std::shared_ptr<platform::AVPlayerLayer> _playerLayer;
  std::unique_ptr<platform::NSKeyValueObservation> _playerLayerObserver;
  std::unique_ptr<platform::NSKeyValueObservation> _playerItemStatusObserver;
  std::unique_ptr<platform::NSKeyValueObservation> _playerItemMediaSelectionObserver;
  std::unique_ptr<platform::NSKeyValueObservation> _playerItemErrorObserver;
  std::unique_ptr<platform::NSKeyValueObservation> _playerTimeControlStatusObserver;
  std::unique_ptr<platform::NSKeyValueObservation> _externalPlaybackActiveObserver;
  std::unique_ptr<SingleRegisterKVO> _playerSingleKVO;
  std::unique_ptr<platform::NSKeyValueObservation> _viewObserver;
  std::optional<PendingAudioTrackSelection> _pendingAudioTrackSelection;
  bool _pendingInitializePip = false;
  std::optional<PendingLoadData> _pendingLoadData;
  bool _pendingPlayerItemChange = false;
  std::optional<PendingTextTrackSelection> _pendingTextTrackSelection;
  std::optional<bool> _initialExternalPlaybackEnabled;
  bool _canStartPipAutomaticallyFromInline = false;
  double _initialVolume = -1.0;
  std::optional<PlayerEvent> _prevPlayerEvent;
  bool _shouldDispose = false;
  // Written once, inside _sharePlaySessionOnce; read only after it.
  std::once_flag _sharePlaySessionOnce;
  std::shared_ptr<ISharePlayProvider> _sharePlaySession;
};

}  // namespace tarsel
