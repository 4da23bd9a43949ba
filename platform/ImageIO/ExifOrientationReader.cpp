/*
 * Reads a TIFF header, as embedded in EXIF data, and scans its first directory for the orientation
 * entry. Byte order comes from "II" or "MM", and every multi-byte read goes through `u16` or
 * `u32`. A bad header, an entry past `size`, a wrong type or a value outside 1…8 gives none.
 */
#include "platform/ImageIO/ExifOrientationReader.h"

namespace platform {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

}  // namespace

std::optional<CGImagePropertyOrientation> ExifOrientationReader::orientation(const uint8_t* tiff, size_t size) {
  // Eight bytes cover the byte order, the magic number 42 and the offset of the first directory.
  if (!tiff || size < 8) return std::nullopt;
  bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return std::nullopt;
  auto u16 = [&](size_t at) -> uint16_t {
    return little ? static_cast<uint16_t>(tiff[at] | tiff[at + 1] << 8)
                  : static_cast<uint16_t>(tiff[at] << 8 | tiff[at + 1]);
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16
                  : static_cast<uint32_t>(u16(at)) << 16 | static_cast<uint32_t>(u16(at + 2));
  };
  if (u16(2) != 42) return std::nullopt;
  size_t directory = u32(4);
  // The directory's two-byte entry count must fit within `size`.
  if (directory > size - 2) return std::nullopt;
  size_t entries = u16(directory);
  for (size_t index = 0; index < entries; ++index) {
    // Entries are 12 bytes long after the two-byte count. For example, a directory at 8 puts entry
    // 1 at 8 + 2 + 12 = 22.
    size_t entry = directory + 2 + index * 12;
    if (entry + 12 > size) return std::nullopt;
    if (u16(entry) != kOrientationTag) continue;
    if (u16(entry + 2) != kShortType) return std::nullopt;
    // A SHORT value sits in the first two bytes of the entry's value field, which starts at offset
    // 8.
    uint16_t value = u16(entry + 8);
    if (value < 1 || value > 8) return std::nullopt;
    return static_cast<CGImagePropertyOrientation>(value);
  }
  return std::nullopt;
}

}  // namespace platform
