/*
 * Renders codec codes as readable text: fourCharCodeText turns one 32-bit code into text byte by
 * byte, starting from its high byte, and trackCodecText applies it to each of a track's format
 * descriptions and joins the results with commas.
 */
#include "TarselAVFoundation/CodecText.h"

#include <memory>
#include <string_view>

#include "platform/CoreMedia/CMFormatDescription.h"

namespace tarsel {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

}  // namespace

std::string fourCharCodeText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    auto byte = static_cast<uint8_t>(code >> shift);
    // A zero byte ends the text, so any bytes after it are dropped.
    if (byte == 0) break;
    if (byte < 0x80) {
      text.push_back(static_cast<char>(byte));
    } else {
      text.append(kReplacementCharacter);
    }
  }
  size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(kWhiteSpace);
  // Example: bytes 0x20 0x61 0x62 0x20 give " ab ", with first 1 and last 2, so the result is
  // "ab".
  return text.substr(first, last - first + 1);
}

std::string trackCodecText(const platform::AVAssetTrack& track) {
  const auto& descriptions = track.formatDescriptions();
  std::string text;
  for (size_t i = 0; i < descriptions.size(); ++i) {
    auto description = std::dynamic_pointer_cast<const platform::CMFormatDescription>(descriptions[i]);
    if (!description) return "";
    if (i > 0) text.push_back(',');
    text.append(fourCharCodeText(platform::CMFormatDescriptionGetMediaSubType(description)));
  }
  return text;
}

}  // namespace tarsel
