#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace platform {

enum class MediaMetadataType { generic = 0, movie = 1, tvShow = 2, musicTrack = 3, photo = 4, user = 100 };

// The standard keys of media metadata.
inline constexpr char kMetadataKeyTitle[] = "title";
inline constexpr char kMetadataKeySeriesTitle[] = "seriesTitle";
inline constexpr char kMetadataKeySeasonNumber[] = "season";
inline constexpr char kMetadataKeyEpisodeNumber[] = "episode";

// Descriptive facts of a media item, looked up by key.
struct MediaMetadata {
  MediaMetadataType metadataType = MediaMetadataType::generic;
  std::map<std::string, std::string> strings;
  std::map<std::string, int64_t> integers;

  std::optional<std::string> stringForKey(const std::string& key) const {
    auto found = strings.find(key);
    return found == strings.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  // 0 when the key holds no integer, as the library answers.
  int64_t integerForKey(const std::string& key) const {
    auto found = integers.find(key);
    return found == integers.end() ? 0 : found->second;
  }
};

}  // namespace platform
