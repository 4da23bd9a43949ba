#include "platform/AVFoundation/HLS/HlsRendition.h"

#include "platform/AVFoundation/HLS/HlsAttributeReader.h"
#include "platform/AVFoundation/HLS/HlsValueParser.h"

namespace platform {

namespace {

HlsMediaType mediaTypeNamed(const std::string& name) {
  if (name == "VIDEO") return HlsMediaType::kVideo;
  if (name == "SUBTITLES") return HlsMediaType::kSubtitles;
  if (name == "CLOSED-CAPTIONS") return HlsMediaType::kClosedCaptions;
  return HlsMediaType::kAudio;
}

}  // namespace

HlsParseResult<HlsRendition> HlsRendition::fromTag(const HlsLine& line) {
  HlsAttributeReader read(line);
  read.require({"TYPE", "GROUP-ID", "NAME"});
  HlsRendition rendition;
  rendition.type =
      mediaTypeNamed(read.enumeratedString("TYPE", {"AUDIO", "VIDEO", "SUBTITLES", "CLOSED-CAPTIONS"}).value_or(""));
  rendition.groupId = read.quotedString("GROUP-ID").value_or("");
  rendition.name = read.quotedString("NAME").value_or("");
  rendition.language = read.quotedString("LANGUAGE");
  rendition.characteristics = HlsValueParser::commaSeparatedList(read.quotedString("CHARACTERISTICS").value_or(""));
  rendition.isDefault = read.yesNo("DEFAULT").value_or(false);
  rendition.autoselect = read.yesNo("AUTOSELECT").value_or(false);
  rendition.forced = read.yesNo("FORCED").value_or(false);
  rendition.uri = read.quotedString("URI");
  rendition.instreamId = read.quotedString("INSTREAM-ID");
  if (rendition.type == HlsMediaType::kSubtitles) read.require({"URI"});
  if (rendition.type == HlsMediaType::kClosedCaptions) {
    read.require({"INSTREAM-ID"});
    if (rendition.uri) read.fail(HlsParseErrorCode::kInvalidAttributeValue, "closed captions may not have a URI");
  }
  if (read.error()) return *read.error();
  return rendition;
}

}  // namespace platform
