#include "platform/Foundation/CryptoLibraryLifetime.h"

#include <openssl/crypto.h>

namespace platform {

bool keepCryptoLibraryUntilExit() {
  // Only the first set-up decides whether the exit handler is registered; later calls are cheap.
  static const bool kept = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
  return kept;
}

}  // namespace platform
