/*
 * Encodes RGBA test pixels into an in-memory JPEG with libjpeg's compressor. When an orientation
 * is given, it adds an APP1 EXIF block from exifWithOrientation before any scanline. libjpeg
 * allocates the output buffer; encodeJpeg copies it into platform::Data and then frees it.
 */
#include "tests/support/JpegBuilder.h"

#include <jpeglib.h>

#include <cstdlib>
#include <stdexcept>

namespace test_support {

// The orientation goes high byte first, as the big-endian header requires: orientation 6 becomes
// bytes 0 and 6.
std::vector<uint8_t> exifWithOrientation(uint16_t orientation) {
  return {'E', 'x', 'i', 'f', 0, 0,
          'M', 'M', 0, 42, 0, 0, 0, 8,                                              // TIFF header, IFD at 8
          0, 1,                                                                      // one entry
          0x01, 0x12, 0, 3, 0, 0, 0, 1, static_cast<uint8_t>(orientation >> 8),      // orientation, SHORT, 1
          static_cast<uint8_t>(orientation), 0, 0,
          0, 0, 0, 0};                                                               // no next IFD
}

platform::Data encodeJpeg(size_t width, size_t height, const std::vector<uint8_t>& rgba,
                          std::optional<uint16_t> exifOrientation, int quality) {
  // Four bytes per pixel, so a 2x2 image needs exactly 16 bytes; any other size throws before
  // libjpeg is touched.
  if (rgba.size() != width * height * 4) throw std::invalid_argument("encodeJpeg: pixels do not match the size");
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  // Defaults depend on in_color_space, so they must follow it, and the quality must follow the
  // defaults or it would be reset.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (exifOrientation) {
    auto exif = exifWithOrientation(*exifOrientation);
    // A marker can only be written between jpeg_start_compress and the first scanline; APP1 is
    // where EXIF belongs.
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgba.data()) + info.next_scanline * width * 4;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  platform::Data data(std::vector<uint8_t>(buffer, buffer + size));
  // jpeg_mem_dest allocates with malloc, hence std::free after the copy.
  std::free(buffer);
  return data;
}

}  // namespace test_support
