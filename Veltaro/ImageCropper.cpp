/*
 * Checks base64 image text in steps of rising cost, first the text length, then the decoded size,
 * then the header's dimensions, before any pixels are decoded. It then renders a square as wide as
 * the shorter side through a renderer with a capped scale, clips it to a circle and resolves the
 * PNG as base64. Input and encoding failures reject with one of three codes and return at once.
 */
#include "Veltaro/ImageCropper.h"

#include <algorithm>
#include <cmath>

#include "platform/ImageIO/CGImageSource.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace veltaro {

using namespace platform;

namespace {

constexpr char kTooLarge[] = "E_IMAGE_TOO_LARGE";
constexpr char kNotAnImage[] = "E_INVALID_IMAGE";

// The default format, its scale lowered so that a side-by-side bitmap stays within the limit.
UIGraphicsImageRendererFormat formatFor(double side) {
  auto format = UIGraphicsImageRendererFormat::defaultFormat();
  // Worked case: the root of 4096 × 4096 is 4096, so a 1000-point side allows a scale of up to
  // 4.096 and a screen scale of 3 is kept, while a 2048-point side caps the scale at 2.
  double largestScale = std::sqrt(static_cast<double>(ImageCropper::kMaxRenderedPixels)) / side;
  // Rounding down to thousandths keeps side times scale at or below 4096 pixels per edge.
  format.scale = std::min(format.scale, std::floor(largestScale * 1000) / 1000);
  return format;
}

}  // namespace

SCRIPT_REGISTER_MODULE(ImageCropper);

std::vector<ScriptMethodDescriptor> ImageCropper::scriptMethods() {
  return {exportScriptMethod("cropCircle:resolver:rejector:", &ImageCropper::cropCircle)};
}

void ImageCropper::cropCircle(std::string base64ImageData, PromiseResolver resolve, PromiseRejecter reject) {
  // Base64 holds three bytes in four characters; more text than the byte limit needs is refused unread.
  if (base64ImageData.size() / 4 * 3 > kMaxImageBytes * 2) {
    // The text test allows up to twice kMaxImageBytes, so text that decodes to 40 MiB passes here
    // and is refused by the exact check after decoding.
    return reject(kTooLarge, "The image is larger than " + std::to_string(kMaxImageBytes) + " bytes.");
  }
  auto data = Data::fromBase64IgnoringUnknown(base64ImageData);
  if (!data || data->empty()) return reject(kNotAnImage, "The text is not base64 of an image.");
  if (data->size() > kMaxImageBytes) {
    return reject(kTooLarge, "The image is larger than " + std::to_string(kMaxImageBytes) + " bytes.");
  }
  // Only the header's properties are read, so the pixel count is known before any decode.
  auto properties = CGImageSource::copyProperties(*data);
  if (!properties) return reject(kNotAnImage, "The data are not a PNG or JPEG image.");
  // Dividing instead of multiplying keeps width times height from overflowing: with a limit of 100
  // and a height of 10, any width above 10 is refused.
  if (properties->pixelWidth > kMaxImagePixels / properties->pixelHeight) {
    return reject(kTooLarge, "The image has more than " + std::to_string(kMaxImagePixels) + " pixels.");
  }
  auto image = UIImage::imageWithData(*data);
  if (!image) return reject(kNotAnImage, "The image is damaged or incomplete.");

  // The side is in points, the shorter of width and height, so a 300 × 200 image gives a 200-point
  // square.
  double side = std::min(image->size().width, image->size().height);
  UIGraphicsImageRenderer renderer({side, side}, formatFor(side));
  auto rendered = renderer.image([&](UIGraphicsImageRendererContext& context) { drawClipped(*image, side, context); });
  auto png = UIImagePNGRepresentation(*rendered);
  if (!png) return reject("E_ENCODING_FAILED", "The round image could not be encoded as PNG.");
  resolve(png->base64EncodedString());
}

void ImageCropper::drawClipped(const UIImage& image, double side, UIGraphicsImageRendererContext& context) {
  CGRect square = CGRect::make(0, 0, side, side);
  // The clip is set before drawing, so everything drawn afterwards lands only inside the circle.
  context.cgContext().clipToEllipseInRect(square);
  // The square is cut from the bitmap as stored, then shown turned as the image is.
  auto cropped = image.cgImage()->croppedToRect(CGRect::make(0, 0, side * image.scale(), side * image.scale()));
  // When cropping fails nothing is drawn, and the caller still encodes and resolves the
  // transparent square.
  if (!cropped) return;
  UIImage::imageWithCGImage(std::move(cropped), image.scale(), image.imageOrientation())->drawInRect(square, context.cgContext());
}

}  // namespace veltaro
