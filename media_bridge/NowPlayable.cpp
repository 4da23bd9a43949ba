/*
 * Maintains one now-playing entry on a private dispatch queue. Public calls run their work there
 * with sync, the Locked helpers assume they are already on it, and commitLocked publishes to the
 * system centre only while a content id is set. setContentMetadata compares each incoming field
 * with the entry and commits only on a change or a new ad state. Artwork is fetched on a
 * background queue and applied on the entry queue only if it is still the wanted URL.
 */
#include "media_bridge/NowPlayable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/Foundation/Log.h"
#include "platform/Foundation/NSUserActivity.h"
#include "platform/Foundation/URLDataFetching.h"
#include "platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "platform/MediaPlayer/MPNowPlayingInfoProperty.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIWindow.h"

namespace media_bridge {

using namespace platform;

namespace {

constexpr char kAssetPageActivityType[] = "com.developer.app.details";

void say(const std::string& line) { print("[NowPlayable] " + line); }

// A number as the panel's log lines show it: shortest form, whole numbers with ".0".
std::string numberText(double number) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::string text(buffer, end);
  // Examples: 1.0 prints as "1" and becomes "1.0"; 0.25 stays "0.25". 1e+20 already has an
  // exponent and infinity is not finite, so neither gains the suffix.
  if (std::isfinite(number) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// A display string, or the empty string when it is missing or no string.
std::string displayString(const Dictionary& display, const std::string& key) {
  const Value* value = display.find(key);
  return value && value->isString() ? value->asString() : std::string();
}

bool holdsString(const MPNowPlayingInfo& info, const char* key, const std::string& text) {
  const Value* value = info.find(key);
  return value && value->isString() && value->asString() == text;
}

bool holdsNumber(const MPNowPlayingInfo& info, const char* key, double number) {
  const Value* value = info.find(key);
  // Exact comparison, so a duration that differs only in its last bit counts as changed.
  return value && value->isNumber() && value->asDouble() == number;
}

bool isHttp(const URL& url) {
  std::string scheme = url.scheme();
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "http" || scheme == "https";
}

UIViewControllerPtr keyRootViewController() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  return window ? window->rootViewController() : nullptr;
}

}  // namespace

std::shared_ptr<NowPlayable> NowPlayable::shared() {
  // The shared_ptr itself is heap-allocated and never deleted, so the instance is never destroyed,
  // not even at exit.
  static auto* instance = new std::shared_ptr<NowPlayable>(std::make_shared<NowPlayable>());
  return *instance;
}

NowPlayable::NowPlayable() : _queue(DispatchQueue::make("com.orvane.NowPlayable")) {}

void NowPlayable::setContentMetadata(const std::string& mid, double duration, double progress, bool hasActiveAd,
                                     const Dictionary& displayMetadata) {
  // sync blocks the caller until the closure has run on _queue, which is why capturing the
  // arguments by reference is valid here.
  _queue->sync([&] {
    if (mid.empty()) {
      clearLocked();
      return;
    }
    bool changed = false;
    if (mid != _nowPlayingId) {
      say("nowPlayingID changed, clearing existing session");
      // A rate the player reported while no entry existed holds for this first one; the rate of an
      // earlier title does not carry over.
      const auto rateBeforeEntry = _nowPlayingId.empty() ? _lastKnownRate : std::optional<double>();
      clearLocked();
      _lastKnownRate = rateBeforeEntry;
      _nowPlayingId = mid;
      _nowPlayingInfo.set(MPNowPlayingInfoPropertyExternalContentIdentifier, mid);
      changed = true;
    }
    // A duration of zero or less leaves any earlier duration in place.
    if (duration > 0 && !holdsNumber(_nowPlayingInfo, MPMediaItemPropertyPlaybackDuration, duration)) {
      say("duration changed");
      _nowPlayingInfo.set(MPMediaItemPropertyPlaybackDuration, duration);
      changed = true;
    }
    const struct {
      const char* displayKey;
      const char* entryKey;
      const char* line;
    } texts[] = {
        {"title", MPMediaItemPropertyTitle, "title changed"},
        {"seriesName", MPMediaItemPropertyAlbumTitle, "seriesName changed"},
        {"summary", MPMediaItemPropertyComments, "summary changed"},
    };
    for (const auto& text : texts) {
      const std::string value = displayString(displayMetadata, text.displayKey);
      // A missing or non-string display value compares as the empty string, so it overwrites
      // earlier text with an empty one.
      if (holdsString(_nowPlayingInfo, text.entryKey, value)) continue;
      say(text.line);
      _nowPlayingInfo.set(text.entryKey, value);
      changed = true;
    }
    // Unlike the texts above, a missing rating leaves the earlier rating in place.
    if (const Value* rating = displayMetadata.find("rating"); rating && rating->isString()) {
      if (!holdsString(_nowPlayingInfo, MPMediaItemPropertyRating, rating->asString())) {
        say("rating changed");
        _nowPlayingInfo.set(MPMediaItemPropertyRating, rating->asString());
        changed = true;
      }
    }
    // A progress of -1 or less means none was given. The elapsed time is written on every call,
    // but only its first appearance counts as a change, so a progress update alone does not
    // publish.
    if (progress > -1) {
      if (!_nowPlayingInfo.find(MPNowPlayingInfoPropertyElapsedPlaybackTime)) {
        say("progress changed");
        changed = true;
      }
      _nowPlayingInfo.set(MPNowPlayingInfoPropertyElapsedPlaybackTime, progress);
      const Value* credits = displayMetadata.find("creditStartTime");
      if (credits && credits->isNumber() && credits->asDouble() > 0) {
        // Fraction of the way to the credits: progress 1200 with credits at 2400 gives 0.5, and
        // progress 3000 gives 1.25, clamped to 1.
        const double playbackProgress = std::clamp(progress / credits->asDouble(), 0.0, 1.0);
        if (!_nowPlayingInfo.find(MPNowPlayingInfoPropertyPlaybackProgress)) {
          say("playbackProgress changed to " + numberText(playbackProgress));
          changed = true;
        }
        _nowPlayingInfo.set(MPNowPlayingInfoPropertyPlaybackProgress, playbackProgress);
      }
    }
    const std::string thumbnail = displayString(displayMetadata, "thumbImage");
    auto thumbnailUrl = thumbnail.empty() ? std::nullopt : URL::fromString(thumbnail);
    // A thumbnail equal to the artwork already shown starts no download and clears the target, so
    // an older download still on its way is dropped when it arrives.
    if (thumbnailUrl && thumbnailUrl != _nowPlayingImageUrl) {
      _targetImageDownloadUrl = thumbnailUrl;
      updateImageFromUrl(*thumbnailUrl);
    } else {
      _targetImageDownloadUrl.reset();
    }
    // The first call after a clear always takes this branch, since _hasActiveAd is then empty. So
    // a new entry always gets a rate and is published.
    if (!_hasActiveAd || *_hasActiveAd != hasActiveAd) {
      say(std::string("ad changed to ") + (hasActiveAd ? "true" : "false"));
      _hasActiveAd = hasActiveAd;
      applyRateForAdState(hasActiveAd);
      commitLocked();
    } else if (changed) {
      commitLocked();
    }
  });
}

void NowPlayable::applyRateForAdState(bool hasActiveAd) {
  const bool rateSet = _nowPlayingInfo.find(MPNowPlayingInfoPropertyPlaybackRate) != nullptr;
  double rate = 0;
  if (hasActiveAd) {
    say(rateSet ? "playback rate previously set, setting to 0" : "no playback rate currently set, setting to 0");
  } else if (rateSet) {
    // Outside an ad, an existing rate is replaced by the last rate the player reported, or by 1
    // when none was reported since the last clear.
    rate = _lastKnownRate.value_or(1);
    say("no playback rate currently set, setting to " + (_lastKnownRate ? numberText(*_lastKnownRate) : "nil") +
        " or 1");
  } else {
    // A new entry takes the rate the player reported before it existed, else 1.
    rate = _lastKnownRate.value_or(1);
    say("no playback rate currently set, setting to " + (_lastKnownRate ? numberText(rate) : "1"));
  }
  _nowPlayingInfo.set(MPNowPlayingInfoPropertyPlaybackRate, rate);
}

void NowPlayable::clearContentMetadata() {
  _queue->sync([&] { clearLocked(); });
}

void NowPlayable::clearLocked() {
  say("clearing now playing session");
  _nowPlayingImageUrl.reset();
  // Nothing waits for artwork any more: one still on its way is dropped when it comes.
  _targetImageDownloadUrl.reset();
  _nowPlayingId.clear();
  _nowPlayingInfo = {};
  _hasActiveAd.reset();
  _lastKnownRate.reset();
  // Withdraws the entry from the system centre at once, unlike commitLocked, which publishes
  // nothing while the id is empty.
  MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(std::nullopt);
}

void NowPlayable::updatePlaybackEntry(const std::string& key, double value) {
  _queue->sync([&] {
    say("updating playback entry: " + key + " " + numberText(value));
    _nowPlayingInfo.set(key, value);
    commitLocked();
  });
}

void NowPlayable::updatePlaybackRate(double rate) {
  _queue->sync([&] {
    _lastKnownRate = rate;
    double written = rate;
    // Compares the optional with true, so an unknown ad state counts as no ad.
    if (_hasActiveAd == true) {
      say("updating playback rate to 0 as we're in an ad");
      written = 0;
    } else {
      say("updating playback rate to: " + numberText(rate));
    }
    _nowPlayingInfo.set(MPNowPlayingInfoPropertyPlaybackRate, written);
    // commitLocked skips publishing while the id is empty; setContentMetadata later carries
    // _lastKnownRate into the first entry.
    commitLocked();
  });
}

void NowPlayable::commit() {
  _queue->sync([&] { commitLocked(); });
}

void NowPlayable::commitLocked() {
  if (_nowPlayingId.empty()) return;
  say("committing metadata: " + _nowPlayingInfo.description());
  MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(_nowPlayingInfo);
}

void NowPlayable::updateImageFromUrl(const URL& url) {
  if (!isHttp(url)) {
    say("artwork not read (only http and https are): " + url.absoluteStringWithoutQuery());
    return;
  }
  // The captured shared pointer keeps the instance alive until both hops have run.
  auto self = std::static_pointer_cast<NowPlayable>(shared_from_this());
  // Read and decoded off the main thread; the entry changes on its own queue.
  DispatchQueue::global(QoSClass::utility)->async([self, url] {
    auto loaded = URLDataFetching::shared()->fetchData(url, kMaxArtworkBytes);
    if (!loaded) {
      say("artwork not read (" + (loaded.error() ? loaded.error()->description() : std::string("no data")) +
          "): " + url.absoluteStringWithoutQuery());
      return;
    }
    auto image = UIImage::imageWithData(*loaded);
    // Hops back with async, so the download thread does not wait for the entry queue.
    self->_queue->async([self, image, url] { self->applyImage(image, url); });
  });
}

void NowPlayable::applyImage(const std::shared_ptr<UIImage>& image, const URL& url) {
  if (_targetImageDownloadUrl != url) {
    say("artwork no longer wanted: " + url.absoluteStringWithoutQuery());
    return;
  }
  // A failed decode still records url as the current artwork and publishes, so the same thumbnail
  // later starts no new download.
  if (image && url != _nowPlayingImageUrl) {
    _nowPlayingInfo.setArtwork(
        std::make_shared<MPMediaItemArtwork>(image->size(), [image](CGSize) { return image; }));
  }
  _nowPlayingImageUrl = url;
  say("nowPlayingImage changed");
  commitLocked();
}

void NowPlayable::setAssetPageMetadata(const std::string& contentId) {
  DispatchQueue::main()->async([contentId] {
    auto root = keyRootViewController();
    // Without a key window or root controller the call does nothing.
    if (!root) return;
    auto activity = std::make_shared<NSUserActivity>(kAssetPageActivityType);
    activity->setExternalMediaContentIdentifier(contentId);
    root->setUserActivity(activity);
    activity->becomeCurrent();
  });
}

void NowPlayable::clearAssetPageMetadata() {
  DispatchQueue::main()->async([] {
    auto root = keyRootViewController();
    if (!root) return;
    if (const auto& activity = root->userActivity()) activity->invalidate();
    root->setUserActivity(nullptr);
  });
}

}  // namespace media_bridge
