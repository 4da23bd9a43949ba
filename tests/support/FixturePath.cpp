/*
 * Resolves fixture paths from the source directory fixed at build time; fixtureText reads in
 * binary mode, so bytes stay unchanged, and yields an empty string when the file cannot be opened.
 */
#include "tests/support/FixturePath.h"

#include <fstream>
#include <sstream>

#include "platform/Foundation/URL.h"

namespace test_support {

std::string fixturePath(std::string_view relativePath) {
  return std::string(VELTARO_SOURCE_DIR) + "/tests/fixtures/" + std::string(relativePath);
}

std::string fixtureText(std::string_view relativePath) {
  std::ifstream file(fixturePath(relativePath), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string fixtureUrl(std::string_view relativePath) {
  return platform::URL::fileURLWithPath(fixturePath(relativePath)).absoluteString();
}

}  // namespace test_support
