/*
 * Encodes an image as an 8-bit RGBA PNG in memory through libpng, whose write callback appends
 * every output chunk to a vector. libpng errors jump back to the setjmp point in encodeInto, which
 * then frees the libpng structures and reports failure.
 */
#include "platform/ImageIO/PNGEncoder.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace platform {
namespace {

// libpng calls this for every piece of output; the io pointer is the vector passed to
// png_set_write_fn.
void appendBytes(png_structp png, png_bytep bytes, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + length);
}

// Nothing is buffered outside the vector, so a flush has no work to do.
void flushNothing(png_structp) {}

// Writes into out; false on a libpng error. Holds nothing with a destructor across the jump but the
// caller's buffer.
bool encodeInto(const CGImage& image, std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error during any later call returns here with a nonzero value.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (size_t row = 0; row < image.height(); ++row) {
    // libpng takes a non-const row pointer; each row starts bytesPerRow bytes after the previous
    // one.
    png_write_row(png, const_cast<png_bytep>(image.pixels().data() + row * image.bytesPerRow()));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<Data> PNGEncoder::encode(const CGImage& image) {
  // Empty images are refused before libpng is called.
  if (image.width() == 0 || image.height() == 0) return std::nullopt;
  std::vector<uint8_t> out;
  if (!encodeInto(image, out)) return std::nullopt;
  return Data(std::move(out));
}

}  // namespace platform
