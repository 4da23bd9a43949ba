#include "tests/script/runner/ScriptTestArea.h"

#include <algorithm>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/ImageIO/CGImageSource.h"
#include "platform/ImageIO/JPEGDecoder.h"
#include "platform/ImageIO/PNGDecoder.h"
#include "platform/ImageIO/PNGEncoder.h"
#include "tests/script/runner/ScriptTestRun.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/JpegBuilder.h"

namespace script_test {
namespace {

using namespace platform;

// Images for the image modules: encoded from rectangles, sampled, or taken from the shared fixtures.
class ScriptTestImages : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("encodeImage:width:height:rectangles:exifOrientation:resolver:rejecter:",
                           &ScriptTestImages::encodeImage),
        exportScriptMethod("imagePixels:points:resolver:rejecter:", &ScriptTestImages::imagePixels),
        exportScriptMethod("imageFixture:resolver:rejecter:", &ScriptTestImages::imageFixture),
    };
  }

  // A width x height image as base64 of a PNG, or of a JPEG (alpha dropped) with an EXIF orientation:
  // transparent, then each rectangle [x, y, width, height, red, green, blue, alpha] (0 to 255) painted
  // over it in turn.
  void encodeImage(std::string format, int64_t width, int64_t height, std::vector<std::vector<int64_t>> rectangles,
                   std::optional<int64_t> exifOrientation, PromiseResolver resolve, PromiseRejecter reject) {
    if (width <= 0 || height <= 0 || width * height > 4096 * 4096) return reject("E_SIZE", "not an image size", nullptr);
    auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    std::vector<uint8_t> pixels(w * h * 4);
    for (const auto& r : rectangles) {
      if (r.size() != 8) return reject("E_RECTANGLE", "a rectangle is [x, y, width, height, r, g, b, a]", nullptr);
      for (int64_t y = std::max<int64_t>(r[1], 0); y < std::min(r[1] + r[3], height); ++y) {
        for (int64_t x = std::max<int64_t>(r[0], 0); x < std::min(r[0] + r[2], width); ++x) {
          std::copy(r.begin() + 4, r.end(), pixels.begin() + (y * width + x) * 4);
        }
      }
    }
    std::optional<Data> encoded;
    if (format == "png") encoded = PNGEncoder::encode(CGImage(w, h, pixels));
    if (format == "jpeg") {
      std::optional<uint16_t> orientation;
      if (exifOrientation) orientation = static_cast<uint16_t>(*exifOrientation);
      encoded = test_support::encodeJpeg(w, h, pixels, orientation);
    }
    if (!encoded) return reject("E_FORMAT", "png or jpeg, not " + format, nullptr);
    resolve(encoded->base64EncodedString());
  }
  // The format and size of an image given as base64, and its pixels (RGBA) at points given as
  // fractions [x, y] of its width and height.
  void imagePixels(std::string base64, std::vector<std::vector<double>> points, PromiseResolver resolve,
                   PromiseRejecter reject) {
    auto data = Data::fromBase64(base64);
    auto image = data ? CGImageSource::createImage(*data) : nullptr;
    if (!image) return reject("E_IMAGE", "not base64 of an image", nullptr);
    Array samples;
    for (const auto& point : points) {
      if (point.size() != 2 || point[0] < 0 || point[0] >= 1 || point[1] < 0 || point[1] >= 1) {
        return reject("E_POINT", "a point is [x, y], each at least 0 and under 1", nullptr);
      }
      auto x = static_cast<size_t>(point[0] * image->width()), y = static_cast<size_t>(point[1] * image->height());
      const uint8_t* pixel = &image->pixels()[(y * image->width() + x) * 4];
      samples.push_back(Array{pixel[0], pixel[1], pixel[2], pixel[3]});
    }
    resolve(Dictionary{{"format", PNGDecoder::hasSignature(*data) ? "png" : JPEGDecoder::hasSignature(*data) ? "jpeg" : "other"},
                       {"width", static_cast<int64_t>(image->width())},
                       {"height", static_cast<int64_t>(image->height())},
                       {"pixels", std::move(samples)}});
  }
  // A named image of the shared fixtures, as base64: "pngClaimingHugeSize", "pngClaiming7000x7000" (a
  // header only) or "gifTwoFrames".
  void imageFixture(std::string name, PromiseResolver resolve, PromiseRejecter reject) {
    if (name == "pngClaimingHugeSize") return resolve(test_support::pngClaimingHugeSize().base64EncodedString());
    if (name == "pngClaiming7000x7000") {
      return resolve(test_support::pngHeaderClaiming(7000, 7000).base64EncodedString());
    }
    if (name == "gifTwoFrames") return resolve(test_support::gifTwoFrames().base64EncodedString());
    reject("E_FIXTURE", "no image fixture named " + name, nullptr);
  }
};

}  // namespace

ScriptTestArea imagesArea() { return scriptTestArea<ScriptTestImages>(); }

}  // namespace script_test
