#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/AVFoundation/HLS/HlsParseResult.h"

namespace platform {

// The tags the playlist readers act on or tell the two kinds of playlist apart by.
enum class HlsTag : uint8_t {
  kOther,  // any other tag, and URI lines
  kVersion,
  // Only a media playlist may hold these.
  kExtinf,
  kTargetDuration,
  kMediaSequence,
  kPlaylistType,
  kEndList,
  kKey,
  kMap,
  kByteRange,
  kDiscontinuity,
  kDiscontinuitySequence,
  kProgramDateTime,
  kIFramesOnly,
  // Only a multivariant playlist may hold these.
  kStreamInf,
  kMedia,
  kSessionKey,
  kSessionData,
  kIFrameStreamInf,
};

// One meaningful line of a playlist: a tag or a URI. Views point into the playlist text.
struct HlsLine {
  enum class Kind { kTag, kUri };

  Kind kind = Kind::kUri;
  size_t number = 0;          // 1-based line number in the playlist
  std::string_view text;      // the line without surrounding blanks
  std::string_view tagName;   // tags only: the name without '#', e.g. "EXT-X-KEY"
  std::string_view tagValue;  // tags only: what follows the first ':', empty when nothing does
  HlsTag tag = HlsTag::kOther;  // tags only: tagNamed(tagName)

  // The tag called name (without '#'), kOther for a name no reader acts on.
  static HlsTag tagNamed(std::string_view name);

  bool isTag(std::string_view name) const { return kind == Kind::kTag && tagName == name; }
  // A tag that only a media playlist may hold (EXTINF, EXT-X-TARGETDURATION, ...).
  bool isMediaPlaylistTag() const;
  // A tag that only a multivariant playlist may hold (EXT-X-STREAM-INF, EXT-X-MEDIA, ...).
  bool isMultivariantPlaylistTag() const;
  // The tag's value as a decimal integer, or kMalformedTag.
  HlsParseResult<uint64_t> decimalIntegerValue() const;
  // An error of code about this line, its message prefixed with the tag name.
  HlsParseError error(HlsParseErrorCode code, std::string_view message) const;
};

}  // namespace platform
