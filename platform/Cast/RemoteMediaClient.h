#pragma once

#include <memory>
#include <vector>

#include "platform/Cast/CastRequest.h"
#include "platform/Cast/MediaStatus.h"
#include "platform/Foundation/Value.h"

namespace platform {

class CastSession;
class RemoteMediaClient;

// Told of each media status the receiver reports; main thread.
class RemoteMediaClientListener {
 public:
  virtual ~RemoteMediaClientListener() = default;
  virtual void didUpdateMediaStatus(const std::shared_ptr<RemoteMediaClient>& client, const MediaStatusPtr& status) {}
};

// Options of a seek.
struct MediaSeekOptions {
  double interval = 0;  // seconds
  bool relative = false;
};

// Controls the media player of a session's receiver application. Main thread only.
class RemoteMediaClient : public std::enable_shared_from_this<RemoteMediaClient> {
 public:
  explicit RemoteMediaClient(std::weak_ptr<CastSession> session) : session_(std::move(session)) {}

  // Listeners are held weakly; each is told once per status.
  void addListener(const std::weak_ptr<RemoteMediaClientListener>& listener);
  void removeListener(const std::shared_ptr<RemoteMediaClientListener>& listener);

  MediaStatusPtr mediaStatus() const { return mediaStatus_; }
  // The position now: the last reported one moved on by the clock while playing.
  double approximateStreamPosition() const;

  CastRequestPtr play();
  CastRequestPtr pause();
  CastRequestPtr queueNextItem();
  CastRequestPtr seekWithOptions(const MediaSeekOptions& options);
  CastRequestPtr setStreamVolume(float volume);
  CastRequestPtr requestStatus();

  // The session hands over each media message.
  void handleMediaMessage(const Dictionary& payload);

 private:
  CastRequestPtr sendCommand(const std::string& type, Dictionary fields);
  void updateStatus(MediaStatusPtr status);

  const std::weak_ptr<CastSession> session_;
  std::vector<std::weak_ptr<RemoteMediaClientListener>> listeners_;
  MediaStatusPtr mediaStatus_;
};

}  // namespace platform
