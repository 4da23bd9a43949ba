#include "platform/AVFoundation/HLS/HlsMediaInitializationSection.h"

#include "platform/AVFoundation/HLS/HlsAttributeReader.h"

namespace platform {

HlsParseResult<HlsMediaInitializationSection> HlsMediaInitializationSection::fromTag(const HlsLine& line) {
  HlsAttributeReader read(line);
  read.require({"URI"});
  HlsMediaInitializationSection section;
  section.uri = read.quotedString("URI").value_or("");
  if (read.error()) return *read.error();
  return section;
}

}  // namespace platform
