#include "tests/support/FixturePath.h"

namespace test_support {

std::string fixturePath(std::string_view relativePath) {
  return std::string(VELTARO_SOURCE_DIR) + "/tests/fixtures/" + std::string(relativePath);
}

}  // namespace test_support
