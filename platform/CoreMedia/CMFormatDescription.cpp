/*
 * Stores a media type and subtype that are fixed at construction. The free functions read them and
 * answer 0 for a null description instead of dereferencing it.
 */
#include "platform/CoreMedia/CMFormatDescription.h"

namespace platform {

CMFormatDescription::CMFormatDescription(CMMediaType mediaType, FourCharCode mediaSubType)
    : mediaType_(mediaType), mediaSubType_(mediaSubType) {}

CMMediaType CMFormatDescriptionGetMediaType(const CMFormatDescriptionRef& description) {
  return description ? description->mediaType() : 0;
}

FourCharCode CMFormatDescriptionGetMediaSubType(const CMFormatDescriptionRef& description) {
  return description ? description->mediaSubType() : 0;
}

}  // namespace platform
