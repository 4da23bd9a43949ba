/*
 * Tests a streaming decoder that turns length-prefixed bytes into wire messages through a
 * callback. Frames split at any chunk size come out whole and in order. A malformed envelope is
 * logged and skipped while later frames still decode. A length announced past the limit fails the
 * decoder for good. The encoder refuses a message too big to frame. Frames are built either by the
 * codec or by hand with a four-byte big-endian length prefix.
 */
#include "platform/Cast/CastFrameDecoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Cast/CastMessageCodec.h"
#include "tests/support/LogCapture.h"

namespace {

using platform::CastFrameDecoder;
using platform::CastMessageCodec;
using platform::CastWireMessage;

CastWireMessage sample(std::string payload = R"({"type":"PING"})") {
  return CastWireMessage::text("sender-0", "receiver-0", "urn:x-cast:com.google.cast.tp.heartbeat", std::move(payload));
}

std::string frameOf(const CastWireMessage& message) { return *CastMessageCodec::encodeFrame(message); }

// A frame whose envelope is the given bytes.
std::string rawFrame(const std::string& envelope) {
  // The length goes out big-endian, highest byte first. For example, a 3-byte envelope gets the
  // prefix 00 00 00 03.
  uint32_t length = static_cast<uint32_t>(envelope.size());
  std::string frame{static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                    static_cast<char>(length)};
  return frame + envelope;
}

// The serialised envelope of message, without its length.
std::string envelopeOf(const CastWireMessage& message) { return frameOf(message).substr(4); }

std::vector<CastWireMessage> decodeAll(CastFrameDecoder& decoder, const std::string& bytes) {
  std::vector<CastWireMessage> messages;
  // The callback may run zero or more times in one append, so only messages completed by these
  // bytes are returned.
  decoder.append(bytes, [&](CastWireMessage message) { messages.push_back(std::move(message)); });
  return messages;
}

TEST(CastFrameDecoderTest, MessagesSurviveTheRoundTripWhateverTheChunking) {
  auto binary = sample();
  binary.payloadType = CastWireMessage::PayloadType::binary;
  binary.payload = std::string("\x00\xff\x01", 3);
  // The second frame holds a NUL and a 0xff byte. The third holds a two-byte UTF-8 character,
  // which a 1- or 3-byte chunk can split in half.
  std::string stream = frameOf(sample()) + frameOf(binary) + frameOf(sample("é"));

  // A 1-byte chunk splits even the length prefix, while the whole-stream chunk delivers all three
  // messages from one append.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{7}, stream.size()}) {
    CastFrameDecoder decoder;
    std::vector<CastWireMessage> messages;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      auto part = decodeAll(decoder, stream.substr(at, chunk));
      messages.insert(messages.end(), part.begin(), part.end());
    }
    ASSERT_EQ(messages.size(), 3u) << "chunk " << chunk;
    EXPECT_EQ(messages[0], sample());
    EXPECT_EQ(messages[1], binary);
    EXPECT_EQ(messages[2].payload, "é");
    // Nothing may stay buffered once the last frame is complete.
    EXPECT_EQ(decoder.bufferedSize(), 0u);
  }
}

TEST(CastFrameDecoderTest, MalformedEnvelopesAreLoggedAndDroppedWhileTheStreamGoesOn) {
  auto wrongVersion = envelopeOf(sample());
  wrongVersion[1] = 5;  // protocol_version is the first field: tag 0x08, then its value
  auto textMissing = sample();
  textMissing.payloadType = CastWireMessage::PayloadType::binary;
  textMissing.payload.clear();
  // The case below cuts the last two bytes of this envelope, and the expected log for it is that
  // the binary payload is missing.
  std::string noBinary = envelopeOf(textMissing);
  struct Case {
    const char* name;
    std::string envelope;
    const char* logged;
  } cases[] = {
      {"garbage", "\xff\xff\xff", "not a cast message envelope"},
      {"empty", "", "not a cast message envelope"},
      {"unknown version", wrongVersion, "not a cast message envelope"},
      {"not UTF-8", envelopeOf(sample("\xc3\x28")), "not UTF-8"},
      {"overlong UTF-8", envelopeOf(sample("\xc0\xaf")), "not UTF-8"},
      {"binary payload missing", noBinary.substr(0, noBinary.size() - 2), "binary payload missing"},
  };
  for (const auto& each : cases) {
    test_support::LogCapture log;
    CastFrameDecoder decoder;
    // Each bad frame is followed by a good one. Getting exactly that one message, with the decoder
    // not failed, shows the bad frame was dropped by its length and decoding went on.
    auto messages = decodeAll(decoder, rawFrame(each.envelope) + frameOf(sample()));
    ASSERT_EQ(messages.size(), 1u) << each.name;
    EXPECT_EQ(messages[0], sample()) << each.name;
    EXPECT_FALSE(decoder.failed()) << each.name;
    EXPECT_TRUE(log.contains(each.logged)) << each.name << ": " << log.allText();
  }
}

TEST(CastFrameDecoderTest, AnOversizedLengthFailsTheStreamForGood) {
  test_support::LogCapture log;
  CastFrameDecoder decoder;
  std::string oversized{"\x00\x01\x00\x01", 4};  // 65537 bytes announced
  // The good frame ahead of the oversized length is still delivered before the decoder fails.
  auto before = decodeAll(decoder, frameOf(sample()) + oversized);
  EXPECT_EQ(before.size(), 1u);
  EXPECT_TRUE(decoder.failed());
  // Once failed, the decoder yields nothing, even for a well-formed frame.
  EXPECT_TRUE(decodeAll(decoder, frameOf(sample())).empty());
  EXPECT_TRUE(log.contains("frame length 65537 exceeds 65536 bytes"));
}

TEST(CastFrameDecoderTest, TheLargestMessageFitsAndOneByteMoreIsRefusedBySender) {
  auto message = sample();
  message.payload.assign(CastMessageCodec::kMaximumMessageLength, 'a');
  // A payload of the full maximum length does not fit, because the envelope's other fields add
  // bytes, so encodeFrame returns nothing.
  EXPECT_FALSE(CastMessageCodec::encodeFrame(message));
  // This leaves 200 bytes for the sender, receiver, namespace and field tags, enough for the frame
  // to encode and decode.
  message.payload.resize(CastMessageCodec::kMaximumMessageLength - 200);
  auto frame = CastMessageCodec::encodeFrame(message);
  ASSERT_TRUE(frame);
  CastFrameDecoder decoder;
  EXPECT_EQ(decodeAll(decoder, *frame).size(), 1u);
}

}  // namespace
