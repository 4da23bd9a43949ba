/*
 * PlaybackRecorder turns key-value changes and notifications into labelled text entries, appended
 * in arrival order to one list under a mutex, so tests can compare event order whatever thread
 * delivers them. It owns its observation objects and notification tokens. Callbacks capture this,
 * so the recorder must stay alive while observed objects can still report.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NotificationCenter.h"

// Records key-value changes and notifications of playback objects, in arrival order, as text.
class PlaybackRecorder {
 public:
  ~PlaybackRecorder() {
    // Each token is removed from the default center so no later notification calls back into a
    // destroyed recorder.
    for (const auto& token : notificationTokens_) platform::NotificationCenter::defaultCenter()->removeObserver(token);
  }

  // Records "<label>=<describe()>" on each change of keyPath.
  void watch(platform::NSObject& object, const std::string& keyPath, const std::string& label,
             std::function<std::string()> describe) {
    observations_.push_back(object.observe(keyPath, platform::NSKeyValueObservingOptions::newValue,
                                           [this, label, describe](platform::NSObject&, const auto&) {
                                             // The change itself is ignored. describe() runs when
                                             // the callback arrives, so the entry reflects
                                             // whatever it reads at that moment.
                                             record(label + "=" + describe());
                                           }));
  }

  // Records label on each post of name by sender.
  void listen(const std::string& name, platform::NSObjectPtr sender, const std::string& label) {
    notificationTokens_.push_back(platform::NotificationCenter::defaultCenter()->addObserver(
        name, std::move(sender), nullptr, [this, label](const platform::Notification&) { record(label); }));
  }

  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  size_t count(const std::string& entry) const {
    // Counting works on a copy taken under the lock, so mutex_ is not held while counting.
    auto all = entries();
    return static_cast<size_t>(std::count(all.begin(), all.end(), entry));
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  void record(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }

  mutable std::mutex mutex_;  // guards entries_, written on whichever thread reports
  std::vector<std::string> entries_;
  std::vector<std::unique_ptr<platform::NSKeyValueObservation>> observations_;
  std::vector<platform::NSObjectPtr> notificationTokens_;
};
