#pragma once

namespace platform {

// Threads that outlive main (the transfer loop, a cast socket's handshake on a pool thread) may be
// inside the TLS and crypto library while the process exits, and the library frees its state as
// the process ends. Their calls go through this gate: at exit, before the library is torn down, it
// closes, waits up to 2 s for the calls under way, and refuses new ones. It closes after the exit
// handlers, so objects that threads free during them are still freed.
class CryptoLibraryExitGate {
 public:
  // Held around a group of library calls that never blocks for long (no wait for the network).
  class Pass {
   public:
    Pass();
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    // False once the process is exiting: the caller must not call the library.
    bool admitted() const { return admitted_; }
    explicit operator bool() const { return admitted_; }

   private:
    bool admitted_;
  };

  // Keeps an object that can no longer be freed (its pass was refused) reachable until the process
  // ends, so that the leak check does not report what exit leaves behind.
  static void abandon(const void* object);

  // Sets the gate up before the library's first use; every file that calls the library runs it
  // from a static initialiser.
  static bool install();
};

}  // namespace platform
