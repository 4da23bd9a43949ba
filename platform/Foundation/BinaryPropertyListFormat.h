#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The fixed parts of the binary property-list format, which its reader and writer share.
namespace platform::binary_property_list {

inline constexpr std::string_view kMagic = "bplist00";
// The trailer: 6 unused bytes, the offset and reference widths, then the object count, the top
// object and where the offset table starts, 8 bytes each.
inline constexpr size_t kTrailerSize = 32;

// Object markers: the type in the high half, a size or a count in the low half.
inline constexpr uint8_t kFalse = 0x08, kTrue = 0x09, kInteger = 0x10, kReal = 0x20, kDate = 0x33, kData = 0x40,
                         kAsciiString = 0x50, kUtf16String = 0x60, kUid = 0x80, kArray = 0xA0, kSet = 0xC0,
                         kDictionary = 0xD0;
// The low half of a marker whose count follows it as an integer object.
inline constexpr uint8_t kCountFollows = 0x0F;

}  // namespace platform::binary_property_list
