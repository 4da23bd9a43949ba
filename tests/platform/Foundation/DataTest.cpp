/*
 * Checks Data's base64. Encoding round-trips through strict decoding, strict decoding refuses any
 * text an encoder would not write, and the lenient decoder skips characters outside the alphabet.
 */
#include "platform/Foundation/Data.h"

#include <gtest/gtest.h>

using platform::Data;

TEST(DataTest, Base64RoundTripsEveryPaddingLength) {
  // Inputs of 0 to 6 bytes leave zero, one and two padding characters, each case twice.
  for (const std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    auto encoded = Data::fromString(text).base64EncodedString();
    auto decoded = Data::fromBase64(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(decoded->toString(), text);
  }
  EXPECT_EQ(Data::fromString("foobar").base64EncodedString(), "Zm9vYmFy");
  EXPECT_EQ(Data::fromString("fo").base64EncodedString(), "Zm8=");
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Data::fromBase64(Data(all).base64EncodedString())->bytes(), all);
  EXPECT_EQ(Data(all).base64EncodedString().find('\n'), std::string::npos);
}

TEST(DataTest, StrictDecodeRefusesWhatAnEncoderWouldNotWrite) {
  // Among these, "Zm9=" differs from the encoder's "Zm8=" only in bits the padding leaves unused.
  for (const char* text : {"Zm9", "Zm9v\n", "Zm 9v", "Zm9v!", "Z===", "Zm9=", "=Zm9", "Zm8=Zm8="}) {
    EXPECT_FALSE(Data::fromBase64(text)) << text;
  }
}

TEST(DataTest, LenientDecodeSkipsUnknownCharacters) {
  auto decoded = Data::fromBase64IgnoringUnknown("Zm9v\nYmFy !");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->toString(), "foobar");
}
