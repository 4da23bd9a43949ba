/*
 * Fuzzes the decoding of shared-activity payloads. The input bytes steer makeValue into a nested
 * value built mostly from the activity's own keys, and that value is decoded. When decoding
 * succeeds, the result is encoded and decoded again; the second decode must succeed and keep video
 * equal, or the run traps.
 */
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "TarselAVFoundation/SharePlayActivity.h"

namespace {

constexpr const char* kKeys[] = {"video", "url", "sessionIdentifier", "title", "subtitle", "imageUri", "editLanguage"};

// A value as another participant might send it: mostly the activity's own keys, any types.
platform::Value makeValue(FuzzedDataProvider& input, int depth) {
  // Depth limits nesting: at depth 0 only the scalar and null cases 0 to 4 can be picked. So the
  // top-level call with depth 3 allows containers at three levels, with scalars only below them.
  switch (input.ConsumeIntegralInRange<int>(0, depth > 0 ? 6 : 4)) {
    case 0: return platform::Value(input.ConsumeRandomLengthString(64));
    case 1: return platform::Value(input.ConsumeIntegral<int64_t>());
    case 2: return platform::Value(input.ConsumeBool());
    case 3: return platform::Value(input.ConsumeFloatingPoint<double>());
    case 4: return platform::Value(nullptr);
    case 5: {
      platform::Array array;
      for (int count = input.ConsumeIntegralInRange<int>(0, 3); count > 0; --count) {
        array.push_back(makeValue(input, depth - 1));
      }
      return platform::Value(std::move(array));
    }
    default: {
      platform::Dictionary dictionary;
      for (int count = input.ConsumeIntegralInRange<int>(0, 8); count > 0; --count) {
        // When the consumed bool is true, one of the activity's known keys is taken, so the
        // decoder sees its own fields holding any type. Otherwise the key is a random string of up
        // to 16 characters.
        std::string key = input.ConsumeBool() ? kKeys[input.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)]
                                              : input.ConsumeRandomLengthString(16);
        dictionary.set(key, makeValue(input, depth - 1));
      }
      return platform::Value(std::move(dictionary));
    }
  }
}

}  // namespace

// Any payload must decode to an activity or to none; a decoded activity survives its own encoding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const platform::Value payload = makeValue(input, 3);
  auto activity = tarsel::SharePlayActivity::decode(payload);
  if (!activity) return 0;
  auto again = tarsel::SharePlayActivity::decode(activity->encode());
  if (!again || !(again->video == activity->video)) __builtin_trap();
  return 0;
}
