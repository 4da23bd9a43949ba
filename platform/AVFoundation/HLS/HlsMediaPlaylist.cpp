#include "platform/AVFoundation/HLS/HlsMediaPlaylist.h"

#include <algorithm>
#include <numeric>

#include "platform/AVFoundation/HLS/HlsLineReader.h"
#include "platform/AVFoundation/HLS/HlsValueParser.h"

namespace platform {

namespace {

// What an EXTINF line says about the segment whose URI follows.
struct SegmentInfo {
  double duration = 0;
  std::string title;
  HlsLine line;
};

HlsParseResult<SegmentInfo> segmentInfoOf(const HlsLine& line) {
  const size_t comma = line.tagValue.find(',');
  const std::string_view durationText = line.tagValue.substr(0, comma);
  auto duration = HlsValueParser::decimalFloatingPoint(durationText);
  if (!duration) {
    return line.error(HlsParseErrorCode::kInvalidDuration,
                      "'" + std::string(durationText) + "' is not a duration (a non-negative decimal number)");
  }
  SegmentInfo info{*duration, {}, line};
  if (comma != std::string_view::npos) info.title = std::string(line.tagValue.substr(comma + 1));
  return info;
}

// Applies a key tag to the keys in force: NONE clears them, any other replaces the key of the
// same key format, or joins them.
void applyKey(std::vector<HlsKey>& keys, HlsKey key) {
  if (key.method == HlsKeyMethod::kNone) {
    keys.clear();
    return;
  }
  auto sameFormat = std::find_if(keys.begin(), keys.end(),
                                 [&](const HlsKey& existing) { return existing.keyFormat == key.keyFormat; });
  if (sameFormat != keys.end()) {
    *sameFormat = std::move(key);
  } else {
    keys.push_back(std::move(key));
  }
}

}  // namespace

HlsParseResult<HlsMediaPlaylist> HlsMediaPlaylist::parse(std::string_view text) {
  HlsMediaPlaylist playlist;
  HlsLineReader reader(text);
  std::optional<uint64_t> targetDuration;
  bool mediaSequenceSeen = false;
  std::optional<SegmentInfo> pendingSegment;  // an EXTINF waiting for its URI
  std::vector<HlsKey> keys;
  std::optional<HlsMediaInitializationSection> initializationSection;

  auto once = [](const HlsLine& line, bool seen) -> std::optional<HlsParseError> {
    if (seen) return line.error(HlsParseErrorCode::kDuplicateTag, "the tag appears twice");
    return std::nullopt;
  };

  while (auto line = reader.next()) {
    if (line->kind == HlsLine::Kind::kUri) {
      if (!pendingSegment) return line->error(HlsParseErrorCode::kUnexpectedUri, "no EXTINF introduces this URI");
      HlsSegment segment;
      segment.uri = std::string(line->text);
      segment.duration = pendingSegment->duration;
      segment.title = std::move(pendingSegment->title);
      segment.mediaSequenceNumber = playlist.mediaSequence + playlist.segments.size();
      segment.keys = keys;
      segment.initializationSection = initializationSection;
      playlist.segments.push_back(std::move(segment));
      pendingSegment.reset();
      continue;
    }
    if (line->isMultivariantPlaylistTag()) {
      return line->error(HlsParseErrorCode::kMixedPlaylistKinds, "a multivariant-playlist tag in a media playlist");
    }
    if (line->isTag("EXTINF")) {
      if (pendingSegment) {
        return pendingSegment->line.error(HlsParseErrorCode::kSegmentWithoutUri, "no segment URI follows");
      }
      auto info = segmentInfoOf(*line);
      if (!info) return info.error();
      pendingSegment = std::move(info).value();
    } else if (line->isTag("EXT-X-TARGETDURATION")) {
      if (auto duplicate = once(*line, targetDuration.has_value())) return *duplicate;
      auto value = line->decimalIntegerValue();
      if (!value) return value.error();
      targetDuration = *value;
    } else if (line->isTag("EXT-X-MEDIA-SEQUENCE")) {
      if (auto duplicate = once(*line, mediaSequenceSeen)) return *duplicate;
      if (!playlist.segments.empty() || pendingSegment) {
        return line->error(HlsParseErrorCode::kMalformedTag, "the tag must come before the first segment");
      }
      auto value = line->decimalIntegerValue();
      if (!value) return value.error();
      playlist.mediaSequence = *value;
      mediaSequenceSeen = true;
    } else if (line->isTag("EXT-X-PLAYLIST-TYPE")) {
      if (auto duplicate = once(*line, playlist.playlistType.has_value())) return *duplicate;
      if (line->tagValue == "VOD") {
        playlist.playlistType = HlsPlaylistType::kVod;
      } else if (line->tagValue == "EVENT") {
        playlist.playlistType = HlsPlaylistType::kEvent;
      } else {
        return line->error(HlsParseErrorCode::kMalformedTag, "the value must be EVENT or VOD");
      }
    } else if (line->isTag("EXT-X-ENDLIST")) {
      playlist.endList = true;
    } else if (line->isTag("EXT-X-KEY")) {
      auto key = HlsKey::fromTag(*line);
      if (!key) return key.error();
      applyKey(keys, std::move(key).value());
    } else if (line->isTag("EXT-X-MAP")) {
      auto section = HlsMediaInitializationSection::fromTag(*line);
      if (!section) return section.error();
      initializationSection = std::move(section).value();
    } else if (line->isTag("EXT-X-VERSION")) {
      if (auto duplicate = once(*line, playlist.version.has_value())) return *duplicate;
      auto version = line->decimalIntegerValue();
      if (!version) return version.error();
      playlist.version = *version;
    }
  }
  if (reader.error()) return *reader.error();
  if (pendingSegment) return pendingSegment->line.error(HlsParseErrorCode::kSegmentWithoutUri, "no segment URI follows");
  if (!targetDuration) {
    return HlsParseError{HlsParseErrorCode::kMissingTag, "the media playlist has no EXT-X-TARGETDURATION"};
  }
  playlist.targetDuration = *targetDuration;
  return playlist;
}

double HlsMediaPlaylist::totalDuration() const {
  return std::accumulate(segments.begin(), segments.end(), 0.0,
                         [](double sum, const HlsSegment& segment) { return sum + segment.duration; });
}

}  // namespace platform
