#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/JpegBuilder.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;

namespace {

// A 4000 x 3000 photograph-like JPEG (smooth gradients with fine texture), as base64 text.
std::string twelveMegapixelJpegBase64() {
  constexpr size_t kWidth = 4000, kHeight = 3000;
  std::vector<uint8_t> pixels(kWidth * kHeight * 4);
  for (size_t y = 0; y < kHeight; ++y) {
    for (size_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &pixels[(y * kWidth + x) * 4];
      double texture = 12 * std::sin(x * 0.37) * std::cos(y * 0.23);
      p[0] = static_cast<uint8_t>(std::clamp(255.0 * x / kWidth + texture, 0.0, 255.0));
      p[1] = static_cast<uint8_t>(std::clamp(255.0 * y / kHeight + texture, 0.0, 255.0));
      p[2] = static_cast<uint8_t>(std::clamp(128 + 100 * std::sin((x + y) * 0.002) + texture, 0.0, 255.0));
      p[3] = 255;
    }
  }
  return test_support::encodeJpeg(kWidth, kHeight, pixels, std::nullopt, 85).base64EncodedString();
}

}  // namespace

// Base64 JPEG in, base64 round PNG out, through the host's call road, on the default 3x device
// (the 3000-point square is drawn at the largest scale that fits the rendering limit).
static void BM_CropCircleOfTwelveMegapixelJpeg(benchmark::State& state) {
  const std::string input = twelveMegapixelJpegBase64();
  test_support::ScriptHostDriver driver;
  size_t outputLength = 0;
  for (auto _ : state) {
    auto call = driver.callAndWait("ImageCropper", "cropCircle", {input}, std::chrono::minutes(2));
    if (!call->isResolved()) {
      state.SkipWithError("the crop did not resolve");
      break;
    }
    outputLength = call->resolvedValue().asString().size();
  }
  state.counters["input_MB"] = input.size() / 1e6;
  state.counters["output_MB"] = outputLength / 1e6;
}
BENCHMARK(BM_CropCircleOfTwelveMegapixelJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
