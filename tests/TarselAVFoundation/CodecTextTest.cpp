/*
 * Checks fourCharCodeText, which turns a 32-bit code into printable text, and trackCodecText,
 * which joins the subtypes of a track's format descriptions with commas. The cases cover trimmed
 * blanks, zeros that end the text early, bytes above 7 bits, several descriptions, and a track
 * whose list holds something that is not a format description, which empties the whole result.
 */
#include "TarselAVFoundation/CodecText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVAssetTrack.h"
#include "platform/CoreMedia/CMFormatDescription.h"

using namespace tarsel;
using namespace platform;

namespace {

// Returns the plain object pointer type that a track's description list holds, so foreign objects
// can sit in the same list.
NSObjectPtr description(CMMediaType mediaType, FourCharCode subType) {
  return std::make_shared<CMFormatDescription>(mediaType, subType);
}

}  // namespace

TEST(CodecTextTest, FourCharCodeText) {
  struct Case {
    uint32_t code;
    std::string text;
  };
  const std::vector<Case> cases{
      {fourCharCode("avc1"), "avc1"},
      {fourCharCode("aac "), "aac"},       // trailing blank trimmed
      {fourCharCode(" ac3"), "ac3"},       // leading blank trimmed
      {0x61620063, "ab"},                  // stops at a zero in third place
      {0x00616263, ""},                    // zero first byte
      {0, ""},
      {fourCharCode("    "), ""},
      {0x61FF6280, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},  // bytes above 7 bits read as U+FFFD
  };
  // The code is printed in hex on failure so the broken case can be found.
  for (const auto& c : cases) EXPECT_EQ(fourCharCodeText(c.code), c.text) << std::hex << c.code;
}

TEST(CodecTextTest, TrackCodecTextJoinsTheDescriptionsSubtypes) {
  struct Case {
    const char* name;
    AVAssetTrack track;
    std::string text;
  };
  const std::vector<Case> cases{
      {"one video description", {AVMediaTypeVideo, {description(kCMMediaType_Video, fourCharCode("avc1"))}}, "avc1"},
      {"audio code ending in a blank", {AVMediaTypeAudio, {description(kCMMediaType_Audio, fourCharCode("aac "))}}, "aac"},
      {"two descriptions",
       {AVMediaTypeVideo,
        {description(kCMMediaType_Video, fourCharCode("avc1")), description(kCMMediaType_Video, fourCharCode("hvc1"))}},
       "avc1,hvc1"},
      {"no descriptions", {AVMediaTypeVideo, {}}, ""},
      {"an element that is not a description",
       {AVMediaTypeVideo, {description(kCMMediaType_Video, fourCharCode("avc1")), std::make_shared<NSObject>()}},
       ""},
  };
  // The case name is streamed so a failure names its table entry.
  for (const auto& c : cases) EXPECT_EQ(trackCodecText(c.track), c.text) << c.name;
}
