/*
 * Exercises ImageCropper's cropCircle through the script host: base64 image data goes in, and a
 * base64 PNG comes out. The output's side equals the source's 60-pixel top-left square times the
 * screen scale, and everything outside an inscribed circle is transparent with a smoothed edge.
 * Fixtures build bitmaps with four coloured quarters around a white centre and encode them as PNG
 * or JPEG, optionally with an EXIF orientation. Results are then sampled at fractional positions
 * to check colours, orientation and transparency. Damaged, oversized and non-image input must be
 * rejected with a code, and badly shaped argument lists must be refused.
 */
#include "Veltaro/ImageCropper.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/ImageIO/CGImageSource.h"
#include "platform/ImageIO/PNGDecoder.h"
#include "platform/ImageIO/PNGEncoder.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/JpegBuilder.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;

namespace {

using Colour = std::array<int, 4>;
// Channels are red, green, blue, alpha; 255 is fully opaque.
const Colour kRed{220, 30, 30, 255}, kGreen{30, 200, 40, 255}, kBlue{30, 40, 210, 255}, kYellow{230, 220, 30, 255};
const Colour kWhite{255, 255, 255, 255}, kGrey{128, 128, 128, 255};

// A width x height bitmap whose top-left side x side square has red, green, blue and yellow quarters
// (top left, top right, bottom left, bottom right) around a white centre; grey elsewhere.
std::vector<uint8_t> quarteredPixels(size_t width, size_t height, size_t side, int alpha = 255) {
  // Four bytes per pixel, row after row, in the Colour channel order with alpha last.
  std::vector<uint8_t> pixels(width * height * 4);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      Colour colour = kGrey;
      if (x < side && y < side) {
        // side / 2 splits the square; with side 60, columns 0 to 29 are left and 30 to 59 right,
        // and rows split the same way.
        bool right = x >= side / 2, bottom = y >= side / 2;
        colour = bottom ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
        // The white patch covers coordinates within 4 of side / 2 on both axes: for side 60, x and
        // y from 26 to 34, a 9 by 9 block.
        if (std::abs(static_cast<long>(x) - static_cast<long>(side / 2)) < 5 &&
            std::abs(static_cast<long>(y) - static_cast<long>(side / 2)) < 5) {
          colour = kWhite;
        }
        // Alpha is applied only inside the square, so the grey surround stays opaque.
        colour[3] = alpha;
      }
      std::copy(colour.begin(), colour.end(), pixels.begin() + static_cast<long>((y * width + x) * 4));
    }
  }
  return pixels;
}

Data png(size_t width, size_t height, const std::vector<uint8_t>& pixels) {
  return *PNGEncoder::encode(CGImage(width, height, pixels));
}

Data truncated(const Data& data) {
  // Keeps the first two thirds of the bytes, rounded down: 300 bytes become 200.
  return Data(std::vector<uint8_t>(data.bytes().begin(), data.bytes().begin() + static_cast<long>(data.size() * 2 / 3)));
}

std::string withLineBreaks(const std::string& text) {
  std::string wrapped;
  // Splits the text into 76-character lines, each ending in CRLF including the last, so the
  // decoder must skip line breaks.
  for (size_t at = 0; at < text.size(); at += 76) wrapped += text.substr(at, 76) + "\r\n";
  return wrapped;
}

Colour pixelAt(const CGImage& image, double fx, double fy) {
  // Fractions are scaled and rounded down, so on a 180-pixel side 0.99 gives 178; fractions must
  // stay below 1 to remain inside the bitmap.
  auto x = static_cast<size_t>(fx * image.width()), y = static_cast<size_t>(fy * image.height());
  const uint8_t* p = &image.pixels()[(y * image.width() + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void expectNear(const Colour& actual, const Colour& expected, int tolerance, const char* where) {
  for (int channel = 0; channel < 4; ++channel) {
    EXPECT_NEAR(actual[channel], expected[channel], tolerance) << where << " channel " << channel;
  }
}

Colour withAlpha(Colour colour, int alpha) {
  colour[3] = alpha;
  return colour;
}

}  // namespace

TEST(ImageCropperTest, CropIsASquarePngWithTransparentCornersShowingTheTopLeftSquareUpright) {
  constexpr size_t kSide = 60;
  struct Case {
    const char* name;
    std::string base64;
    std::array<Colour, 4> quarters;  // top left, top right, bottom left, bottom right of the result
    int tolerance;
  };
  const std::array<Colour, 4> upright{kRed, kGreen, kBlue, kYellow};
  const auto translucent = [](Colour c) { return withAlpha(c, 128); };
  std::vector<Case> cases{
      {"landscape PNG", png(90, 60, quarteredPixels(90, 60, kSide)).base64EncodedString(), upright, 2},
      {"portrait JPEG", test_support::encodeJpeg(60, 90, quarteredPixels(60, 90, kSide)).base64EncodedString(), upright,
       14},
      // Stored landscape, shown a quarter turn clockwise: what was on the left is now at the top.
      {"JPEG turned by EXIF",
       test_support::encodeJpeg(90, 60, quarteredPixels(90, 60, kSide), 6).base64EncodedString(),
       {kBlue, kRed, kYellow, kGreen}, 14},
      {"PNG with alpha, base64 in lines",
       withLineBreaks(png(60, 60, quarteredPixels(60, 60, kSide, 128)).base64EncodedString()),
       {translucent(kRed), translucent(kGreen), translucent(kBlue), translucent(kYellow)}, 3},
  };
  // With scale 3 every case expects a 180 by 180 result, the 60-pixel square times three.
  test_support::DeviceProfileScope profile([](DeviceProfile& device) { device.screenScale = 3; });
  test_support::ScriptHostDriver driver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = driver.callAndWait("ImageCropper", "cropCircle", {c.base64});
    ASSERT_TRUE(call->isResolved());
    auto result = Data::fromBase64(call->resolvedValue().asString());
    ASSERT_TRUE(result);
    ASSERT_TRUE(PNGDecoder::hasSignature(*result));
    auto round = CGImageSource::createImage(*result);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->width(), kSide * 3);
    EXPECT_EQ(round->height(), kSide * 3);
    // On a 180-pixel image, (0.1, 0.1) samples pixel 18,18, whose centre lies about 101 pixels
    // from the centre at 90, outside the radius of 90.
    for (auto [fx, fy] : {std::pair{0.0, 0.0}, std::pair{0.99, 0.0}, std::pair{0.0, 0.99}, std::pair{0.99, 0.99},
                          std::pair{0.1, 0.1}}) {
      EXPECT_EQ(pixelAt(*round, fx, fy)[3], 0) << "outside the circle at " << fx << ", " << fy;
    }
    // The centre is the white patch, carrying the alpha of the case's quarters: 255, or 128 for
    // the translucent PNG.
    expectNear(pixelAt(*round, 0.5, 0.5), withAlpha(kWhite, c.quarters[0][3]), c.tolerance, "centre");
    expectNear(pixelAt(*round, 0.3, 0.3), c.quarters[0], c.tolerance, "top left");
    expectNear(pixelAt(*round, 0.7, 0.3), c.quarters[1], c.tolerance, "top right");
    expectNear(pixelAt(*round, 0.3, 0.7), c.quarters[2], c.tolerance, "bottom left");
    expectNear(pixelAt(*round, 0.7, 0.7), c.quarters[3], c.tolerance, "bottom right");
    // The circle's edge is smoothed: pixels it crosses are partly covered, and only those.
    int partlyCovered = 0;
    const double centre = round->width() / 2.0;
    for (size_t y = 0; y < round->height(); ++y) {
      for (size_t x = 0; x < round->width(); ++x) {
        int alpha = round->pixels()[(y * round->width() + x) * 4 + 3];
        // Skips fully transparent pixels and those at the case's full alpha, so only partly
        // covered pixels are counted.
        if (alpha == 0 || alpha >= c.quarters[0][3]) continue;
        ++partlyCovered;
        // The pixel's centre must lie within one pixel of the circle of radius centre, that is 90
        // for a 180-pixel result.
        EXPECT_NEAR(std::hypot(x + 0.5 - centre, y + 0.5 - centre), centre, 1.0) << x << ", " << y;
      }
    }
    // A loose lower bound, well under the circle's circumference of about 565 pixels, showing the
    // edge really is smoothed.
    EXPECT_GT(partlyCovered, 100);
  }
}

TEST(ImageCropperTest, CorruptTruncatedOversizedOrNonImageInputIsRejected) {
  // side 60 on a 60 by 90 image makes the quartered square fill the whole width.
  Data jpeg = test_support::encodeJpeg(60, 90, quarteredPixels(60, 90, 60));
  Data pngImage = png(60, 60, quarteredPixels(60, 60, 60));
  Data corrupt = jpeg;
  auto bytes = corrupt.bytes();
  // Overwrites bytes 200 to 259 with at * 7 reduced to a byte, keeping the length and start of the
  // file.
  for (size_t at = 200; at < 260; ++at) bytes[at] = static_cast<uint8_t>(at * 7);
  corrupt = Data(bytes);
  struct Case {
    const char* name;
    std::string base64;
    const char* code;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"truncated JPEG", truncated(jpeg).base64EncodedString(), "E_INVALID_IMAGE"},
           {"truncated PNG", truncated(pngImage).base64EncodedString(), "E_INVALID_IMAGE"},
           {"damaged JPEG tables", corrupt.base64EncodedString(), "E_INVALID_IMAGE"},
           {"PNG claiming 10^10 pixels", test_support::pngClaimingHugeSize().base64EncodedString(),
            "E_IMAGE_TOO_LARGE"},
           {"GIF", test_support::gifTwoFrames().base64EncodedString(), "E_INVALID_IMAGE"},
           {"text", Data::fromString("hello, world").base64EncodedString(), "E_INVALID_IMAGE"},
           {"nothing", "", "E_INVALID_IMAGE"},
           {"no base64 at all", "%%%%", "E_INVALID_IMAGE"},
       }) {
    SCOPED_TRACE(c.name);
    test_support::ScriptHostDriver driver;
    auto call = driver.callAndWait("ImageCropper", "cropCircle", {c.base64});
    ASSERT_TRUE(call->isRejected());
    EXPECT_EQ(call->rejection().code, c.code);
    // A rejection must carry a non-empty message as well as its code.
    EXPECT_FALSE(call->rejection().message.value_or("").empty());
  }
}

TEST(ImageCropperTest, CallsThatDoNotFitAreRefused) {
  test_support::ScriptHostDriver driver;
  // Cases: no argument, a number, null, and a valid-looking string followed by an extra argument;
  // each must be refused.
  for (const Array& arguments : {Array{}, Array{42}, Array{nullptr}, Array{"aGVsbG8=", "extra"}}) {
    EXPECT_TRUE(driver.call("ImageCropper", "cropCircle", arguments)->refusal()) << Value(arguments).description();
  }
}
