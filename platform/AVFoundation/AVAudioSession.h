#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVAudioSessionRouteDescription.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Result.h"

namespace platform {

using AVAudioSessionCategory = std::string;
inline constexpr char AVAudioSessionCategoryAmbient[] = "AVAudioSessionCategoryAmbient";
inline constexpr char AVAudioSessionCategorySoloAmbient[] = "AVAudioSessionCategorySoloAmbient";
inline constexpr char AVAudioSessionCategoryPlayback[] = "AVAudioSessionCategoryPlayback";

using AVAudioSessionMode = std::string;
inline constexpr char AVAudioSessionModeDefault[] = "AVAudioSessionModeDefault";
inline constexpr char AVAudioSessionModeMoviePlayback[] = "AVAudioSessionModeMoviePlayback";

enum class AVAudioSessionRouteSharingPolicy { defaultPolicy, longFormAudio, independent, longFormVideo };

// Flags of a category; combine with |.
enum class AVAudioSessionCategoryOptions : unsigned { none = 0, mixWithOthers = 1, duckOthers = 2 };

// Posted on the main queue, with the session as sender, after the audio route changed.
inline constexpr char AVAudioSessionRouteChangeNotification[] = "AVAudioSessionRouteChangeNotification";

// The process's audio session: how its audio mixes with others' and where it is routed. The
// simulation controls let tests make the session refuse changes and move the route (to AirPlay,
// for example). Safe from any thread.
class AVAudioSession : public NSObject {
 public:
  static std::shared_ptr<AVAudioSession> sharedInstance();

  // Answers false, with the reason in error when given, while a failure is simulated.
  bool setCategory(const AVAudioSessionCategory& category, const AVAudioSessionMode& mode,
                   AVAudioSessionRouteSharingPolicy policy, AVAudioSessionCategoryOptions options,
                   ErrorPtr* error = nullptr);
  bool setActive(bool active, ErrorPtr* error = nullptr);

  AVAudioSessionCategory category() const;
  AVAudioSessionMode mode() const;
  AVAudioSessionRouteSharingPolicy routeSharingPolicy() const;
  AVAudioSessionCategoryOptions categoryOptions() const;
  bool isActive() const;
  AVAudioSessionRouteDescription currentRoute() const;

  // Simulation: every later change is refused with error until this is called with none.
  void simulateFailure(ErrorPtr error);
  // Simulation: the route's outputs become outputs; AVAudioSessionRouteChangeNotification follows.
  void simulateRouteChange(std::vector<AVAudioSessionPortDescription> outputs);
  // Simulation: back to a fresh session (solo ambient, default mode, inactive, built-in speaker,
  // no failure), without a notification.
  void resetSimulation();

 private:
  // Fails with the simulated failure, if one is set. Called with mutex_ held, so a change and the
  // failure it meets are decided together.
  Result<void> admitChangeLocked() const;

  // What a fresh session holds.
  struct State {
    AVAudioSessionCategory category = AVAudioSessionCategorySoloAmbient;
    AVAudioSessionMode mode = AVAudioSessionModeDefault;
    AVAudioSessionRouteSharingPolicy policy = AVAudioSessionRouteSharingPolicy::defaultPolicy;
    AVAudioSessionCategoryOptions options = AVAudioSessionCategoryOptions::none;
    bool active = false;
    AVAudioSessionRouteDescription route{{{AVAudioSessionPortBuiltInSpeaker, "Speaker"}}};
    ErrorPtr simulatedFailure;
  };

  mutable std::mutex mutex_;  // guards state_; never held while calling out
  State state_;
};

}  // namespace platform
