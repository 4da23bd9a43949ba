#pragma once

namespace platform {

// Keeps the TLS and crypto library's global state alive until the process ends. By default that
// library frees its state from an exit handler, while detached threads (the transfer loop, a cast
// socket's handshake on a pool thread) may still be inside it: a crash at exit. Every file that
// calls the library runs this from a static initialiser, so it is the library's first set-up.
bool keepCryptoLibraryUntilExit();

}  // namespace platform
