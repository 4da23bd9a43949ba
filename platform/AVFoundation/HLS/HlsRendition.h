#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/HLS/HlsLine.h"
#include "platform/AVFoundation/HLS/HlsParseResult.h"

namespace platform {

// The TYPE of a rendition.
enum class HlsMediaType { kAudio, kVideo, kSubtitles, kClosedCaptions };

// An EXT-X-MEDIA tag: one alternative rendition in a group that variants refer to by GROUP-ID.
struct HlsRendition {
  HlsMediaType type = HlsMediaType::kAudio;
  std::string groupId;
  std::string name;
  std::optional<std::string> language;       // LANGUAGE, a language tag
  std::vector<std::string> characteristics;  // CHARACTERISTICS, split at commas
  bool isDefault = false;                    // DEFAULT=YES
  bool autoselect = false;                   // AUTOSELECT=YES
  bool forced = false;                       // FORCED=YES
  std::optional<std::string> uri;            // as written, relative to the playlist
  std::optional<std::string> instreamId;     // INSTREAM-ID of closed captions

  // The TYPE word of type, as playlists write it.
  static const char* typeName(HlsMediaType type);
  // The rendition of an EXT-X-MEDIA line. TYPE, GROUP-ID and NAME are required; subtitles need
  // a URI; closed captions need INSTREAM-ID and may not have a URI.
  static HlsParseResult<HlsRendition> fromTag(const HlsLine& line);
};

}  // namespace platform
