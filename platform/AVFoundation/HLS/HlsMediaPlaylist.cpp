#include "platform/AVFoundation/HLS/HlsMediaPlaylist.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>

#include "platform/AVFoundation/HLS/HlsAttributeReader.h"
#include "platform/AVFoundation/HLS/HlsLineReader.h"
#include "platform/AVFoundation/HLS/HlsValueParser.h"

namespace platform {

namespace {

// The duration of an EXTINF line, the text before its first comma.
HlsParseResult<double> segmentDurationOf(const HlsLine& line, std::string_view durationText) {
  if (auto duration = HlsValueParser::decimalFloatingPoint(durationText)) return *duration;
  return line.error(HlsParseErrorCode::kInvalidDuration,
                    "'" + std::string(durationText) + "' is not a duration (a non-negative decimal number)");
}

// The keys in force after a key tag: NONE clears them, any other replaces the key of the same key
// format, or joins them.
HlsSegmentKeys keysAfter(const HlsSegmentKeys& inForce, HlsKey key) {
  if (key.method == HlsKeyMethod::kNone) return {};
  const auto sameFormat = std::find_if(inForce.begin(), inForce.end(),
                                       [&](const HlsKey& existing) { return existing.keyFormat == key.keyFormat; });
  std::vector<HlsKey> keys;
  keys.reserve(inForce.size() + 1);
  for (auto existing = inForce.begin(); existing != inForce.end(); ++existing) {
    if (existing == sameFormat) {
      keys.push_back(std::move(key));
    } else {
      keys.push_back(*existing);
    }
  }
  if (sameFormat == inForce.end()) keys.push_back(std::move(key));
  return HlsSegmentKeys(std::move(keys));
}

// The keys in force but the one of keyFormat.
HlsSegmentKeys keysWithout(const HlsSegmentKeys& inForce, const std::string& keyFormat) {
  std::vector<HlsKey> keys;
  std::copy_if(inForce.begin(), inForce.end(), std::back_inserter(keys),
               [&](const HlsKey& key) { return key.keyFormat != keyFormat; });
  return keys.size() == inForce.size() ? inForce : HlsSegmentKeys(std::move(keys));
}

// The key format of a key tag whose METHOD the reader does not know, and the error of the segments
// under it.
std::pair<std::string, HlsParseError> unsupportedMethodError(const HlsLine& line) {
  HlsAttributeReader read(line);
  const std::string method = read.enumeratedString("METHOD").value_or("");
  std::string keyFormat = read.quotedString("KEYFORMAT").value_or(HlsKey::kIdentityKeyFormat);
  return {std::move(keyFormat),
          line.error(HlsParseErrorCode::kUnsupportedKeyMethod,
                     "METHOD=" + method + " is not supported, so the segments under this key cannot be decrypted")};
}

// Makes room in a full list for the segments still to come, at the density of the bytes read so far,
// so that a long playlist's segments are moved once or twice instead of at every doubling. Each
// segment is taken to need 32 bytes at least, which bounds what a short start can reserve.
void makeRoomForSegments(std::vector<HlsSegment>& segments, size_t bytesRead, size_t bytesLeft) {
  constexpr size_t kLeastSegmentBytes = 32;
  const size_t bytesPerSegment = std::max(bytesRead / std::max<size_t>(segments.size(), 1), kLeastSegmentBytes);
  const size_t expected = segments.size() + bytesLeft / bytesPerSegment + 1;
  segments.reserve(std::max(expected + expected / 16, segments.size() + segments.size() / 2));
}

}  // namespace

HlsParseResult<HlsMediaPlaylist> HlsMediaPlaylist::parse(std::string_view text) {
  HlsMediaPlaylist playlist;
  HlsLineReader reader(text);
  std::optional<uint64_t> targetDuration;
  bool mediaSequenceSeen = false;
  // What the tags read so far say of the next segment (duration, title, keys, initialisation section),
  // copied into the list when its URI comes: a segment made afresh and moved in costs more.
  HlsSegment next;
  std::optional<HlsLine> pendingExtinf;  // the EXTINF waiting for its URI
  std::optional<std::pair<HlsByteRange::LengthAndOptionalOffset, HlsLine>> pendingByteRange;  // for the next segment
  std::map<std::string, uint64_t> nextOffsets;  // where each resource's last sub-range ended
  // Keys in force whose METHOD the reader does not know, by key format, with the error of the
  // segments they apply to.
  std::map<std::string, HlsParseError> unusableKeys;

  auto once = [](const HlsLine& line, bool seen) -> std::optional<HlsParseError> {
    if (seen) return line.error(HlsParseErrorCode::kDuplicateTag, "the tag appears twice");
    return std::nullopt;
  };

  while (auto line = reader.next()) {
    if (line->kind == HlsLine::Kind::kUri) {
      if (!pendingExtinf) return line->error(HlsParseErrorCode::kUnexpectedUri, "no EXTINF introduces this URI");
      // A segment that only keys of an unknown method apply to must not pass as clear.
      if (!unusableKeys.empty() && next.keys.empty()) return unusableKeys.begin()->second;
      if (playlist.segments.size() == playlist.segments.capacity()) {
        const size_t bytesRead = static_cast<size_t>(line->text.data() - text.data()) + line->text.size();
        makeRoomForSegments(playlist.segments, bytesRead, text.size() - bytesRead);
      }
      next.mediaSequenceNumber = playlist.mediaSequence + playlist.segments.size();
      HlsSegment& segment = playlist.segments.emplace_back(next);
      segment.uri = std::string(line->text);
      if (pendingByteRange) {
        segment.byteRange = HlsByteRange::resolve(pendingByteRange->first, segment.uri, nextOffsets);
        if (!segment.byteRange) {
          return pendingByteRange->second.error(
              HlsParseErrorCode::kMalformedTag, "no offset, and the previous segment is no sub-range of the same resource");
        }
        pendingByteRange.reset();
      } else if (!nextOffsets.empty()) {
        // Only a sub-range may follow a sub-range without naming its offset.
        nextOffsets.erase(segment.uri);
      }
      pendingExtinf.reset();
      continue;
    }
    if (line->isMultivariantPlaylistTag()) {
      return line->error(HlsParseErrorCode::kMixedPlaylistKinds, "a multivariant-playlist tag in a media playlist");
    }
    switch (line->tag) {
      case HlsTag::kExtinf: {
        if (pendingExtinf) return pendingExtinf->error(HlsParseErrorCode::kSegmentWithoutUri, "no segment URI follows");
        const size_t comma = line->tagValue.find(',');
        auto duration = segmentDurationOf(*line, line->tagValue.substr(0, comma));
        RETURN_IF_FAILED(duration);
        next.duration = *duration;
        const std::string_view title =
            comma == std::string_view::npos ? std::string_view() : line->tagValue.substr(comma + 1);
        if (title != next.title) next.title = title;  // most playlists give no title, or the same one
        pendingExtinf = *line;
        break;
      }
      case HlsTag::kTargetDuration: {
        if (auto duplicate = once(*line, targetDuration.has_value())) return *duplicate;
        auto value = line->decimalIntegerValue();
        RETURN_IF_FAILED(value);
        targetDuration = *value;
        break;
      }
      case HlsTag::kMediaSequence: {
        if (auto duplicate = once(*line, mediaSequenceSeen)) return *duplicate;
        if (!playlist.segments.empty() || pendingExtinf) {
          return line->error(HlsParseErrorCode::kMalformedTag, "the tag must come before the first segment");
        }
        auto value = line->decimalIntegerValue();
        RETURN_IF_FAILED(value);
        playlist.mediaSequence = *value;
        mediaSequenceSeen = true;
        break;
      }
      case HlsTag::kPlaylistType:
        if (auto duplicate = once(*line, playlist.playlistType.has_value())) return *duplicate;
        if (line->tagValue == "VOD") {
          playlist.playlistType = HlsPlaylistType::kVod;
        } else if (line->tagValue == "EVENT") {
          playlist.playlistType = HlsPlaylistType::kEvent;
        } else {
          return line->error(HlsParseErrorCode::kMalformedTag, "the value must be EVENT or VOD");
        }
        break;
      case HlsTag::kEndList:
        playlist.endList = true;
        break;
      case HlsTag::kKey: {
        auto key = HlsKey::fromTag(*line);
        if (!key && key.error().skipsTag()) {
          // It replaces the key of its format as a known key would.
          auto [keyFormat, error] = unsupportedMethodError(*line);
          next.keys = keysWithout(next.keys, keyFormat);
          unusableKeys.insert_or_assign(std::move(keyFormat), std::move(error));
          break;
        }
        RETURN_IF_FAILED(key);
        if (key->method == HlsKeyMethod::kNone) {
          unusableKeys.clear();
        } else {
          unusableKeys.erase(key->keyFormat);
        }
        next.keys = keysAfter(next.keys, std::move(key).value());
        break;
      }
      case HlsTag::kByteRange: {
        if (pendingByteRange) return line->error(HlsParseErrorCode::kDuplicateTag, "the segment already has a range");
        auto written = HlsByteRange::parseLengthAndOptionalOffset(line->tagValue);
        if (!written) return line->error(HlsParseErrorCode::kMalformedTag, "the value must be <length>[@<offset>]");
        pendingByteRange = {*written, *line};
        break;
      }
      case HlsTag::kMap: {
        auto section = HlsMediaInitializationSection::fromTag(*line, nextOffsets);
        RETURN_IF_FAILED(section);
        next.initializationSection =
            std::make_shared<const HlsMediaInitializationSection>(std::move(section).value());
        break;
      }
      case HlsTag::kVersion: {
        if (auto duplicate = once(*line, playlist.version.has_value())) return *duplicate;
        auto version = line->decimalIntegerValue();
        RETURN_IF_FAILED(version);
        playlist.version = *version;
        break;
      }
      default:
        break;
    }
  }
  RETURN_IF_FAILED(reader.status());
  if (pendingExtinf) return pendingExtinf->error(HlsParseErrorCode::kSegmentWithoutUri, "no segment URI follows");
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
