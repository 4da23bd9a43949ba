#include "platform/Foundation/URLSessionConfiguration.h"

namespace platform {

std::shared_ptr<URLSessionConfiguration> URLSessionConfiguration::defaultSessionConfiguration() {
  return std::make_shared<URLSessionConfiguration>();
}

}  // namespace platform
