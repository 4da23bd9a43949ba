/*
 * Small fixed images for decoding tests: an embedded PNG and JPEG read from base64, a PNG made
 * only of its signature and an IHDR chunk claiming given dimensions with a correct CRC, and a
 * two-frame GIF built with GifBuilder.
 */
#include "tests/support/ImageFixtures.h"

#include <vector>

#include "tests/support/GifBuilder.h"

namespace test_support {

platform::Data pngTwoByOne() {
  return *platform::Data::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAAXNSR0IArs4c6QAAABFJREFUCJlj+M/A8J+B4X8DAA96A34VJj3UAAAAAElFTkSuQmCC");
}

platform::Data jpegTwoByTwo() {
  return *platform::Data::fromBase64(
      "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYU"
      "GBIUFRT/2wBDAQMEBAUEBQkFBQkUDQsNFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBT/wAARCAACAAID"
      "ASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKB"
      "kaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZ"
      "mqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQF"
      "BgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5"
      "OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX"
      "2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDu6KKK/h8/ziP/2Q==");
}

platform::Data pngClaimingHugeSize() { return pngHeaderClaiming(100000, 100000); }

platform::Data pngHeaderClaiming(uint32_t width, uint32_t height) {
  // Signature, then the IHDR chunk's big-endian length 13 and type; width and height follow as
  // big-endian words.
  std::vector<uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t number : {width, height}) {
    for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<uint8_t>(number >> shift));
  }
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, no interlace
  // The CRC covers the chunk type and data, starting at offset 12 after the 8-byte signature and
  // 4-byte length; no image data or end chunk follows.
  uint32_t crc = pngChunkCrc(bytes.data() + 12, bytes.size() - 12);
  for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<uint8_t>(crc >> shift));
  return platform::Data(std::move(bytes));
}

uint32_t pngChunkCrc(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t at = 0; at < size; ++at) {
    crc ^= bytes[at];
    // Bitwise CRC-32 with the reflected polynomial, computed without a lookup table.
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
  }
  return crc ^ 0xffffffffu;
}

// Colours red, green and blue; the first frame fills the 2 by 2 screen with index 0 after a 10
// hundredths delay, and the second draws one pixel of index 2 at (1, 1) after 25.
platform::Data gifTwoFrames() {
  return GifBuilder(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255})
      .control(10)
      .frame({.width = 2, .height = 2, .indices = {0, 0, 0, 0}})
      .control(25)
      .frame({.left = 1, .top = 1, .width = 1, .height = 1, .indices = {2}})
      .data();
}

}  // namespace test_support
