#include "platform/ImageIO/JPEGDecoder.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/ImageIO/ExifOrientationReader.h"

namespace platform {
namespace {

constexpr uint8_t kJpegSignature[] = {0xff, 0xd8, 0xff};
constexpr char kExifHeader[] = "Exif\0";  // six bytes with the terminating zero

// libjpeg reports fatal errors through this handler, which jumps back to the decoder.
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1); }
void onJpegMessage(j_common_ptr) {}

void prepare(jpeg_decompress_struct& info, JpegErrorManager& errors, const Data& data) {
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onJpegError;
  errors.base.output_message = onJpegMessage;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
}

// Reads the header into properties; false on any error. Holds nothing with a destructor across the jump.
bool readHeader(const Data& data, CGImageProperties& properties) {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  prepare(info, errors, data);
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&info, TRUE);
  properties.pixelWidth = info.image_width;
  properties.pixelHeight = info.image_height;
  for (auto* marker = info.marker_list; marker; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 ||
        std::memcmp(marker->data, kExifHeader, 6) != 0) {
      continue;
    }
    if (auto orientation = ExifOrientationReader::orientation(marker->data + 6, marker->data_length - 6)) {
      properties.orientation = *orientation;
    }
    break;
  }
  jpeg_destroy_decompress(&info);
  return properties.pixelWidth > 0 && properties.pixelHeight > 0;
}

// Decodes into pixels (RGBA); false on any error or warning. Holds no object with a destructor across
// the jump, only the caller's buffer.
bool decodeInto(const Data& data, size_t maxPixelCount, std::vector<uint8_t>& pixels, size_t& width, size_t& height) {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  prepare(info, errors, data);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > maxPixelCount / info.image_height) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  pixels.resize(width * height * CGImage::kBytesPerPixel);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + info.output_scanline * width * CGImage::kBytesPerPixel;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  // A warning means damaged data (a file cut short is padded with grey): refuse it.
  bool clean = errors.base.num_warnings == 0;
  jpeg_destroy_decompress(&info);
  return clean;
}

}  // namespace

bool JPEGDecoder::hasSignature(const Data& data) {
  return data.size() >= sizeof kJpegSignature && std::memcmp(data.data(), kJpegSignature, sizeof kJpegSignature) == 0;
}

std::optional<CGImageProperties> JPEGDecoder::readProperties(const Data& data) {
  CGImageProperties properties;
  if (!hasSignature(data) || !readHeader(data, properties)) return std::nullopt;
  return properties;
}

std::shared_ptr<CGImage> JPEGDecoder::decode(const Data& data, size_t maxPixelCount) {
  std::vector<uint8_t> pixels;
  size_t width = 0;
  size_t height = 0;
  if (!hasSignature(data) || !decodeInto(data, maxPixelCount, pixels, width, height)) return nullptr;
  return std::make_shared<CGImage>(width, height, std::move(pixels));
}

}  // namespace platform
