/*
 * Builds an HlsMediaInitializationSection from an EXT-X-MAP line. It reads URI and an optional
 * BYTERANGE and returns the reader's failure first. It then parses the range text and fills in a
 * missing offset from nextOffsets, the same map the media playlist uses for its segment ranges.
 */
#include "platform/AVFoundation/HLS/HlsMediaInitializationSection.h"

#include "platform/AVFoundation/HLS/HlsAttributeReader.h"

namespace platform {

HlsParseResult<HlsMediaInitializationSection> HlsMediaInitializationSection::fromTag(const HlsLine& line,
                                                                             std::map<std::string, uint64_t>& nextOffsets) {
  HlsAttributeReader read(line);
  read.require({"URI"});
  HlsMediaInitializationSection section;
  // The empty fallback only applies when URI is absent, and the status check below returns in that
  // case before the URI is used.
  section.uri = read.quotedString("URI").value_or("");
  auto byteRange = read.quotedString("BYTERANGE");
  RETURN_IF_FAILED(read.status());
  if (byteRange) {
    auto written = HlsByteRange::parseLengthAndOptionalOffset(*byteRange);
    if (!written) return line.error(HlsParseErrorCode::kInvalidAttributeValue, "BYTERANGE must be \"<length>[@<offset>]\"");
    section.byteRange = HlsByteRange::resolve(*written, section.uri, nextOffsets);
    // An empty result means no offset was written and nextOffsets gave nothing to follow for this
    // URI.
    if (!section.byteRange) {
      return line.error(HlsParseErrorCode::kInvalidAttributeValue,
                        "BYTERANGE has no offset and no earlier sub-range of the same resource to follow");
    }
  }
  return section;
}

}  // namespace platform
