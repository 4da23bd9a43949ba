/*
 * Classifies playlist lines by looking up each tag name in a linear table. It tells which tags
 * only a media playlist or only a multivariant playlist may hold, and it builds integer values and
 * parse errors for a line. Both predicates also require kind to be kTag, so a URI line always
 * answers false whatever its tag field holds.
 */
#include "platform/AVFoundation/HLS/HlsLine.h"

#include <string>

#include "platform/AVFoundation/HLS/HlsValueParser.h"

namespace platform {

namespace {

struct NamedTag {
  std::string_view name;
  HlsTag tag;
};

// The most frequent tags of long playlists come first: most lookups end at the first entry.
constexpr NamedTag kNamedTags[] = {
    {"EXTINF", HlsTag::kExtinf},
    {"EXT-X-BYTERANGE", HlsTag::kByteRange},
    {"EXT-X-PROGRAM-DATE-TIME", HlsTag::kProgramDateTime},
    {"EXT-X-KEY", HlsTag::kKey},
    {"EXT-X-DISCONTINUITY", HlsTag::kDiscontinuity},
    {"EXT-X-MAP", HlsTag::kMap},
    {"EXT-X-VERSION", HlsTag::kVersion},
    {"EXT-X-TARGETDURATION", HlsTag::kTargetDuration},
    {"EXT-X-MEDIA-SEQUENCE", HlsTag::kMediaSequence},
    {"EXT-X-PLAYLIST-TYPE", HlsTag::kPlaylistType},
    {"EXT-X-ENDLIST", HlsTag::kEndList},
    {"EXT-X-DISCONTINUITY-SEQUENCE", HlsTag::kDiscontinuitySequence},
    {"EXT-X-I-FRAMES-ONLY", HlsTag::kIFramesOnly},
    {"EXT-X-STREAM-INF", HlsTag::kStreamInf},
    {"EXT-X-MEDIA", HlsTag::kMedia},
    {"EXT-X-SESSION-KEY", HlsTag::kSessionKey},
    {"EXT-X-SESSION-DATA", HlsTag::kSessionData},
    {"EXT-X-I-FRAME-STREAM-INF", HlsTag::kIFrameStreamInf},
};

}  // namespace

// Compares against each entry in table order, and the match is case-sensitive. An unlisted name
// scans all 18 entries before falling back to kOther, so lookup cost grows with an entry's
// position.
HlsTag HlsLine::tagNamed(std::string_view name) {
  for (const auto& named : kNamedTags) {
    if (named.name == name) return named.tag;
  }
  return HlsTag::kOther;
}

// kVersion is in neither set, so both playlist kinds may carry it.
bool HlsLine::isMediaPlaylistTag() const {
  switch (tag) {
    case HlsTag::kExtinf:
    case HlsTag::kTargetDuration:
    case HlsTag::kMediaSequence:
    case HlsTag::kPlaylistType:
    case HlsTag::kEndList:
    case HlsTag::kKey:
    case HlsTag::kMap:
    case HlsTag::kByteRange:
    case HlsTag::kDiscontinuity:
    case HlsTag::kDiscontinuitySequence:
    case HlsTag::kProgramDateTime:
    case HlsTag::kIFramesOnly:
      return kind == Kind::kTag;
    default:
      return false;
  }
}

// The five cases match the multivariant-only block of HlsTag, so no tag answers true in both
// predicates.
bool HlsLine::isMultivariantPlaylistTag() const {
  switch (tag) {
    case HlsTag::kStreamInf:
    case HlsTag::kMedia:
    case HlsTag::kSessionKey:
    case HlsTag::kSessionData:
    case HlsTag::kIFrameStreamInf:
      return kind == Kind::kTag;
    default:
      return false;
  }
}

// Leaves checking and parsing to HlsValueParser::decimalInteger; any value it rejects becomes
// kMalformedTag, reported against this line's number.
HlsParseResult<uint64_t> HlsLine::decimalIntegerValue() const {
  if (auto value = HlsValueParser::decimalInteger(tagValue)) return *value;
  return error(HlsParseErrorCode::kMalformedTag, "the value must be a decimal integer");
}

HlsParseError HlsLine::error(HlsParseErrorCode code, std::string_view message) const {
  const std::string_view subject = kind == Kind::kTag ? tagName : std::string_view("URI");
  return HlsParseError{code, std::string(subject) + ": " + std::string(message), number};
}

}  // namespace platform
