#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ImageIO/CGImageSource.h"
#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"
#include "platform/ScriptHost/ScriptModule.h"
#include "platform/UIKit/UIGraphicsImageRenderer.h"
#include "platform/UIKit/UIImage.h"

namespace veltaro {

// Turns an image given as base64 text into a round PNG: the top-left square of its bitmap, clipped to
// the inscribed circle, transparent outside. The image is untrusted: oversized or undecodable input
// is refused with a rejection before its pixels are decoded.
class ImageCropper : public platform::ScriptModule {
 public:
  static constexpr size_t kMaxImageBytes = 32 * 1024 * 1024;
  // Larger images are refused before decoding, with the limit the decoders themselves keep.
  static constexpr size_t kMaxImagePixels = platform::CGImageSource::kMaxPixelCount;
  // The rendered square is drawn at the screen's scale, lowered where it would pass this.
  static constexpr size_t kMaxRenderedPixels = 4096 * 4096;

  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  // Resolves a round PNG (base64) of the image's top-left square; rejects "E_INVALID_IMAGE", "E_IMAGE_TOO_LARGE"
  // or "E_ENCODING_FAILED".
  void cropCircle(std::string base64ImageData, platform::PromiseResolver resolve, platform::PromiseRejecter reject);

  // Clips to the circle inscribed in the side-by-side square and draws the top-left square of the
  // image's bitmap into it.
  static void drawClipped(const platform::UIImage& image, double side,
                          platform::UIGraphicsImageRendererContext& context);
};

}  // namespace veltaro
