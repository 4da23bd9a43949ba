/*
 * Builds one variant from the attributes of an EXT-X-STREAM-INF line through an
 * HlsAttributeReader. Each field is read in turn, and the reader's status is checked once at the
 * end. The uri field is left as its default empty string.
 */
#include "platform/AVFoundation/HLS/HlsVariantStream.h"

#include "platform/AVFoundation/HLS/HlsAttributeReader.h"
#include "platform/AVFoundation/HLS/HlsValueParser.h"

namespace platform {

HlsParseResult<HlsVariantStream> HlsVariantStream::fromTag(const HlsLine& line) {
  HlsAttributeReader read(line);
  read.require({"BANDWIDTH"});
  HlsVariantStream variant;
  // value_or(0) keeps the field defined when BANDWIDTH is absent or unreadable. The reader's
  // status, checked below, decides whether this variant is returned at all.
  variant.bandwidth = read.decimalInteger("BANDWIDTH").value_or(0);
  variant.averageBandwidth = read.decimalInteger("AVERAGE-BANDWIDTH");
  variant.codecs = HlsValueParser::commaSeparatedList(read.quotedString("CODECS").value_or(""));
  variant.resolution = read.resolution("RESOLUTION");
  variant.frameRate = read.decimalFloatingPoint("FRAME-RATE");
  variant.audioGroup = read.quotedString("AUDIO");
  variant.videoGroup = read.quotedString("VIDEO");
  variant.subtitlesGroup = read.quotedString("SUBTITLES");
  // CLOSED-CAPTIONS is a quoted group id or the enumerated string NONE.
  if (const auto* captions = read.find("CLOSED-CAPTIONS"); captions && captions->quoted) {
    variant.closedCaptionsGroup = read.quotedString("CLOSED-CAPTIONS");
  } else {
    // An unquoted value may only be NONE. enumeratedString is called here just for its check, so
    // closedCaptionsGroup stays empty on this path.
    read.enumeratedString("CLOSED-CAPTIONS", {"NONE"});
  }
  // Any failure that the reads above recorded ends the parse here, so a partly read variant is
  // never returned.
  RETURN_IF_FAILED(read.status());
  return variant;
}

}  // namespace platform
