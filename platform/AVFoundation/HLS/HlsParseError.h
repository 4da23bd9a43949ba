#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Why a playlist was refused.
enum class HlsParseErrorCode {
  kMissingHeader,           // the first line is not #EXTM3U
  kInvalidEncoding,         // a byte-order mark, invalid UTF-8 or a control character
  kLineTooLong,             // a line longer than HlsLineReader::kMaxLineLength
  kMalformedTag,            // a known tag whose value does not follow its grammar
  kDuplicateTag,            // a tag that may appear once appears again
  kMissingTag,              // a tag the playlist needs is absent
  kMalformedAttributeList,  // an attribute list that does not follow the attribute grammar
  kMissingAttribute,        // a required attribute is absent
  kInvalidAttributeValue,   // an attribute value of the wrong type
  kUnknownEnumeratedValue,  // an enumerated attribute value the reader does not know; readers ignore the tag
  kInvalidDuration,         // a segment duration that is negative, not a number or malformed
  kSegmentWithoutUri,       // an EXTINF that no segment URI follows
  kVariantWithoutUri,       // an EXT-X-STREAM-INF that no variant URI follows
  kUnexpectedUri,           // a URI line that no EXTINF or EXT-X-STREAM-INF introduces
  kMixedPlaylistKinds,      // a media-playlist tag in a multivariant playlist, or the reverse
  kUnknownRenditionGroup,   // a variant names a rendition group that no EXT-X-MEDIA defines
  kUnsupportedKeyMethod,    // a segment under a key whose METHOD the reader does not know
};

// A refused playlist: what was wrong and on which line (1-based; 0 when no line is to blame).
struct HlsParseError {
  HlsParseErrorCode code;
  std::string message;
  size_t lineNumber = 0;

  // "line <n>: <message>", or the message alone when no line is to blame.
  std::string description() const;
  // Whether a reader skips the tag instead of refusing the playlist (RFC 8216, section 6.3.1).
  bool skipsTag() const { return code == HlsParseErrorCode::kUnknownEnumeratedValue; }
  // Writes the system log line of a tag skipped for this error.
  void logSkippedTag() const;
};

}  // namespace platform
