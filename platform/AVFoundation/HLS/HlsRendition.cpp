/*
 * Builds a rendition from an EXT-X-MEDIA attribute list, mapping TYPE words to media types through
 * one table used in both directions.
 */
#include "platform/AVFoundation/HLS/HlsRendition.h"

#include <utility>

#include "platform/AVFoundation/HLS/HlsAttributeReader.h"
#include "platform/AVFoundation/HLS/HlsValueParser.h"

namespace platform {

namespace {

constexpr std::pair<HlsMediaType, const char*> kTypeNames[] = {
    {HlsMediaType::kAudio, "AUDIO"},
    {HlsMediaType::kVideo, "VIDEO"},
    {HlsMediaType::kSubtitles, "SUBTITLES"},
    {HlsMediaType::kClosedCaptions, "CLOSED-CAPTIONS"},
};

HlsMediaType mediaTypeNamed(const std::string& name) {
  for (const auto& [type, text] : kTypeNames) {
    if (name == text) return type;
  }
  // Fallback for a name outside the table, such as the empty string used when TYPE is absent or
  // invalid.
  return HlsMediaType::kAudio;
}

}  // namespace

const char* HlsRendition::typeName(HlsMediaType type) {
  for (const auto& [known, text] : kTypeNames) {
    if (known == type) return text;
  }
  return "AUDIO";
}

HlsParseResult<HlsRendition> HlsRendition::fromTag(const HlsLine& line) {
  HlsAttributeReader read(line);
  // require returns nothing; its outcome surfaces at read.status() below, after every attribute
  // has been read.
  read.require({"TYPE", "GROUP-ID", "NAME"});
  HlsRendition rendition;
  rendition.type =
      mediaTypeNamed(read.enumeratedString("TYPE", {"AUDIO", "VIDEO", "SUBTITLES", "CLOSED-CAPTIONS"}).value_or(""));
  rendition.groupId = read.quotedString("GROUP-ID").value_or("");
  rendition.name = read.quotedString("NAME").value_or("");
  rendition.language = read.quotedString("LANGUAGE");
  // An absent CHARACTERISTICS yields an empty list, because the empty string splits into no items.
  rendition.characteristics = HlsValueParser::commaSeparatedList(read.quotedString("CHARACTERISTICS").value_or(""));
  rendition.isDefault = read.yesNo("DEFAULT").value_or(false);
  rendition.autoselect = read.yesNo("AUTOSELECT").value_or(false);
  rendition.forced = read.yesNo("FORCED").value_or(false);
  rendition.uri = read.quotedString("URI");
  rendition.instreamId = read.quotedString("INSTREAM-ID");
  // These checks use the parsed type, so they apply only when TYPE was read as SUBTITLES or
  // CLOSED-CAPTIONS.
  if (rendition.type == HlsMediaType::kSubtitles) read.require({"URI"});
  if (rendition.type == HlsMediaType::kClosedCaptions) {
    read.require({"INSTREAM-ID"});
    if (rendition.uri) read.fail(HlsParseErrorCode::kInvalidAttributeValue, "closed captions may not have a URI");
  }
  RETURN_IF_FAILED(read.status());
  return rendition;
}

}  // namespace platform
