#include "platform/ImageIO/CGImageSource.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/ImageIO/GifDecoder.h"

namespace platform {
namespace {

bool startsWith(const Data& data, const uint8_t* signature, size_t length) {
  return data.size() >= length && std::memcmp(data.data(), signature, length) == 0;
}

bool fitsPixelLimit(size_t width, size_t height) {
  return width > 0 && height > 0 && width <= CGImageSource::kMaxPixelCount / height;
}

std::shared_ptr<CGImage> decodePNG(const Data& data) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return nullptr;
  if (!fitsPixelLimit(image.width, image.height)) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return std::make_shared<CGImage>(image.width, image.height, std::move(pixels));
}

// libjpeg reports fatal errors through this handler, which jumps back to the decoder.
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1); }
void onJpegMessage(j_common_ptr) {}

// Decodes into pixels (RGBA); answers false on any error. Holds no object with a destructor across
// the jump, only the caller's buffer.
bool decodeJPEGInto(const Data& data, std::vector<uint8_t>& pixels, size_t& width, size_t& height) {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onJpegError;
  errors.base.output_message = onJpegMessage;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  if (!fitsPixelLimit(info.image_width, info.image_height)) {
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
  jpeg_destroy_decompress(&info);
  return true;
}

std::shared_ptr<CGImage> decodeJPEG(const Data& data) {
  std::vector<uint8_t> pixels;
  size_t width = 0;
  size_t height = 0;
  if (!decodeJPEGInto(data, pixels, width, height)) return nullptr;
  return std::make_shared<CGImage>(width, height, std::move(pixels));
}

}  // namespace

std::shared_ptr<CGImage> CGImageSource::createImage(const Data& data) {
  static constexpr uint8_t kPNGSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr uint8_t kJPEGSignature[] = {0xff, 0xd8, 0xff};
  if (startsWith(data, kPNGSignature, sizeof kPNGSignature)) return decodePNG(data);
  if (startsWith(data, kJPEGSignature, sizeof kJPEGSignature)) return decodeJPEG(data);
  if (GifDecoder::hasSignature(data)) {
    auto gif = GifDecoder::decodeFirstFrame(data);
    return gif.animation ? gif.animation->frames.front().image : nullptr;
  }
  return nullptr;
}

}  // namespace platform
