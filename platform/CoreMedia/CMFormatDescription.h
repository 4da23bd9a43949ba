#pragma once

#include <cstdint>
#include <memory>

#include "platform/Foundation/NSObject.h"

namespace platform {

using FourCharCode = uint32_t;
using CMMediaType = FourCharCode;

// The code whose bytes, most significant first, are the four characters of text ("avc1").
constexpr FourCharCode fourCharCode(const char (&text)[5]) {
  return (FourCharCode(uint8_t(text[0])) << 24) | (FourCharCode(uint8_t(text[1])) << 16) |
         (FourCharCode(uint8_t(text[2])) << 8) | FourCharCode(uint8_t(text[3]));
}

inline constexpr CMMediaType kCMMediaType_Video = fourCharCode("vide");
inline constexpr CMMediaType kCMMediaType_Audio = fourCharCode("soun");

// The format of one kind of media in a track: its media type and the codec as a media subtype.
class CMFormatDescription : public NSObject {
 public:
  CMFormatDescription(CMMediaType mediaType, FourCharCode mediaSubType);

  CMMediaType mediaType() const { return mediaType_; }
  FourCharCode mediaSubType() const { return mediaSubType_; }

 private:
  const CMMediaType mediaType_;
  const FourCharCode mediaSubType_;
};

using CMFormatDescriptionRef = std::shared_ptr<const CMFormatDescription>;

// 0 for a null description, as the platform answers.
CMMediaType CMFormatDescriptionGetMediaType(const CMFormatDescriptionRef& description);
FourCharCode CMFormatDescriptionGetMediaSubType(const CMFormatDescriptionRef& description);

}  // namespace platform
