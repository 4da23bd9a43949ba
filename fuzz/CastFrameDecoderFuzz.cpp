#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Cast/CastFrameDecoder.h"
#include "platform/Cast/CastMessageCodec.h"
#include "platform/Foundation/JSONSerialization.h"
#include "platform/Foundation/Log.h"

// Any byte stream, cut anywhere, must give messages, logged drops or a failed stream; each message
// that comes out must encode again, and its text payload is read as JSON the way a sender would.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto quiet = platform::Log::subscribe([](platform::Log::Channel, const std::string&) {});
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte chooses where the stream is cut, so frames also arrive in pieces.
  size_t cut = size > 0 ? data[0] % (size + 1) : 0;
  platform::CastFrameDecoder decoder;
  auto onMessage = [](platform::CastWireMessage message) {
    if (!platform::CastMessageCodec::encodeFrame(message)) __builtin_trap();
    if (message.payloadType == platform::CastWireMessage::PayloadType::utf8) {
      (void)platform::JSONSerialization::jsonObject(message.payload);
    }
  };
  decoder.append(bytes.substr(0, cut), onMessage);
  decoder.append(bytes.substr(cut), onMessage);
  return 0;
}
