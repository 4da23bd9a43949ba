#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TarselAVFoundation/Video.h"
#include "tests/support/MainLoop.h"

// Subscribes to every event of one Video and records what arrives, from any thread. Events of
// one kind keep their order; kinds are not ordered with each other.
class VideoEventRecorder {
 public:
  static std::shared_ptr<VideoEventRecorder> attach(tarsel::Video& video) {
    auto recorder = std::make_shared<VideoEventRecorder>();
    using platform::Dictionary;
    video.playbackStateChangedEvent.addListener(recorder, [](VideoEventRecorder& r, const tarsel::PlaybackState& state) {
      r.record("state", Dictionary{{"state", std::string(tarsel::playbackStateString(state))}});
    });
    video.loadEvent.addListener(recorder, [](VideoEventRecorder& r) { r.record("load", {}); });
    video.seekCompletedEvent.addListener(recorder, [](VideoEventRecorder& r) { r.record("seekCompleted", {}); });
    video.volumeChangedEvent.addListener(
        recorder, [](VideoEventRecorder& r, const double& volume) { r.record("volume", Dictionary{{"volume", volume}}); });
    video.playerItemStatusChangedEvent.addListener(
        recorder, [](VideoEventRecorder& r, const platform::AVPlayerItem::Status& status) {
          r.record("itemStatus", Dictionary{{"status", static_cast<int64_t>(status)}});
        });
    const std::pair<tarsel::Event<Dictionary>*, const char*> dictionaryEvents[] = {
        {&video.audioTrackChangedEvent, "audioTrack"},
        {&video.errorEvent, "error"},
        {&video.licenseEvent, "license"},
        {&video.playbackBandwidthChangedEvent, "bandwidth"},
        {&video.playbackBitrateChangedEvent, "bitrate"},
        {&video.textTrackChangedEvent, "textTrack"},
        {&video.videoSizeChangedEvent, "videoSize"},
    };
    for (const auto& [event, name] : dictionaryEvents) {
      event->addListener(recorder, [name = std::string(name)](VideoEventRecorder& r, const Dictionary& payload) {
        r.record(name, payload);
      });
    }
    const std::pair<tarsel::Event<tarsel::Video::PipControllerPtr>*, const char*> pipEvents[] = {
        {&video.pipWillStartEvent, "pipWillStart"},
        {&video.pipDidStartEvent, "pipDidStart"},
        {&video.pipWillStopEvent, "pipWillStop"},
        {&video.pipDidStopEvent, "pipDidStop"},
    };
    for (const auto& [event, name] : pipEvents) {
      event->addListener(recorder, [name = std::string(name)](VideoEventRecorder& r,
                                                               const tarsel::Video::PipControllerPtr& controller) {
        r.record(name, platform::Dictionary{{"controller", controller != nullptr}});
      });
    }
    return recorder;
  }

  // The payloads of one kind, oldest first.
  std::vector<platform::Dictionary> payloads(const std::string& kind) const {
    std::lock_guard lock(mutex_);
    auto found = events_.find(kind);
    return found == events_.end() ? std::vector<platform::Dictionary>{} : found->second;
  }
  size_t count(const std::string& kind) const { return payloads(kind).size(); }

  // The playback states reported so far, as their string values.
  std::vector<std::string> states() const {
    std::vector<std::string> states;
    for (const auto& payload : payloads("state")) states.push_back(payload.find("state")->asString());
    return states;
  }
  std::string lastState() const {
    auto all = states();
    return all.empty() ? std::string() : all.back();
  }
  bool reached(const std::string& state) const {
    auto all = states();
    return std::find(all.begin(), all.end(), state) != all.end();
  }

  // Serves the main queue until the last reported state is state.
  bool waitForState(const std::string& state) const {
    return test_support::pumpUntil([&] { return lastState() == state; });
  }
  // Serves the main queue until count events of kind arrived.
  bool waitForCount(const std::string& kind, size_t count) const {
    return test_support::pumpUntil([&] { return this->count(kind) >= count; });
  }

  // Waits, without serving the main queue, until the last reported state is state; for states
  // that work queued on the main queue would move on from.
  bool waitForStateWithoutMainLoop(const std::string& state) const {
    std::unique_lock lock(mutex_);
    return recorded_.wait_for(lock, std::chrono::seconds(5), [&] {
      auto found = events_.find("state");
      return found != events_.end() && !found->second.empty() && *found->second.back().find("state") == state;
    });
  }

  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  void record(const std::string& kind, platform::Dictionary payload) {
    {
      std::lock_guard lock(mutex_);
      events_[kind].push_back(std::move(payload));
    }
    recorded_.notify_all();
  }

  mutable std::mutex mutex_;  // guards events_, written on the global queues that deliver events
  mutable std::condition_variable recorded_;
  std::map<std::string, std::vector<platform::Dictionary>> events_;
};
