#pragma once

#include <string>

#include "platform/Foundation/Value.h"
#include "platform/MediaPlayer/MPMediaItemArtwork.h"

namespace platform {

// The now-playing info dictionary: plain values by key, and the artwork object under
// MPMediaItemPropertyArtwork, which is no plain value.
class MPNowPlayingInfo {
 public:
  // The value under key, or nullptr when absent (the artwork is read through artwork()).
  const Value* find(const std::string& key) const { return values_.find(key); }
  void set(std::string key, Value value) { values_.set(std::move(key), std::move(value)); }
  const Dictionary& values() const { return values_; }

  const MPMediaItemArtworkPtr& artwork() const { return artwork_; }
  void setArtwork(MPMediaItemArtworkPtr artwork) { artwork_ = std::move(artwork); }

  bool empty() const { return values_.empty() && !artwork_; }
  // One line: the values, then the artwork's size when there is one.
  std::string description() const;

 private:
  Dictionary values_;
  MPMediaItemArtworkPtr artwork_;
};

}  // namespace platform
