/*
 * Reads PNG size and EXIF orientation by walking the chunks directly, without libpng, and decodes
 * pixels with libpng's simplified API. readProperties stops at the first pixel-data or end chunk.
 * decode checks the pixel limit after the header has been read and before any pixel buffer is
 * allocated.
 */
#include "platform/ImageIO/PNGDecoder.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "platform/ImageIO/ExifOrientationReader.h"

namespace platform {
namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The bytes 00 00 00 0D give 13.
uint32_t bigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace

bool PNGDecoder::hasSignature(const Data& data) {
  return data.size() >= sizeof kPngSignature && std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0;
}

std::optional<CGImageProperties> PNGDecoder::readProperties(const Data& data) {
  const uint8_t* bytes = data.data();
  const size_t size = data.size();
  // The header chunk comes first: length 13, "IHDR", width, height.
  if (!hasSignature(data) || size < 8 + 8 + 13 || bigEndian32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  CGImageProperties properties;
  // Width sits at offset 16: the 8-byte signature, then the 4-byte length and the 4-byte type of
  // the header chunk.
  properties.pixelWidth = bigEndian32(bytes + 16);
  properties.pixelHeight = bigEndian32(bytes + 20);
  if (properties.pixelWidth == 0 || properties.pixelHeight == 0) return std::nullopt;
  // An eXIf chunk counts only before the pixel data.
  for (size_t at = 8; size - at >= 12;) {
    // Each chunk is a 4-byte length, a 4-byte type, the data, then a 4-byte CRC, so it spans 12 +
    // length bytes.
    size_t length = bigEndian32(bytes + at);
    const uint8_t* type = bytes + at + 4;
    // Stops on a chunk whose data would run past the end, without reading it.
    if (length > size - at - 12 || std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "eXIf", 4) == 0) {
      // The chunk data starts 8 bytes after the length field; a later eXIf with a valid tag
      // overrides an earlier one.
      if (auto orientation = ExifOrientationReader::orientation(bytes + at + 8, length)) {
        properties.orientation = *orientation;
      }
    }
    at += 12 + length;
  }
  return properties;
}

std::shared_ptr<CGImage> PNGDecoder::decode(const Data& data, size_t maxPixelCount) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return nullptr;
  // Division avoids overflow: with a limit of 100 and a height of 10, widths up to 10 pass.
  if (image.width == 0 || image.height == 0 || image.width > maxPixelCount / image.height) {
    png_image_free(&image);
    return nullptr;
  }
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return std::make_shared<CGImage>(image.width, image.height, std::move(pixels));
}

}  // namespace platform
