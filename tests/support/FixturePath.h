#pragma once

#include <string>
#include <string_view>

namespace test_support {

// The absolute path of a file under tests/fixtures, e.g. fixturePath("hls/clear/master.m3u8").
std::string fixturePath(std::string_view relativePath);
// The bytes of that file as text; empty when it cannot be read.
std::string fixtureText(std::string_view relativePath);
// That file's file:// URL, as a title's address.
std::string fixtureUrl(std::string_view relativePath);

}  // namespace test_support
