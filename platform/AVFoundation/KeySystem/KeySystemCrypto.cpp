/*
 * Wraps the OpenSSL calls the simulated key system is built on: HMAC-SHA256, SHA-256, random
 * bytes, constant-time comparison and an XOR mask over an HMAC key stream. Each OpenSSL failure
 * becomes a thrown std::runtime_error instead of a returned status.
 */
#include "platform/AVFoundation/KeySystem/KeySystemCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "platform/Foundation/CryptoLibraryExitGate.h"

namespace platform {
namespace {
// Runs CryptoLibraryExitGate::install during static initialisation. The flag is kept only to force
// that call.
[[maybe_unused]] const bool kExitGateInstalledForKeySystem = CryptoLibraryExitGate::install();
}  // namespace

Data KeySystemCrypto::hmacSha256(std::string_view key, const Data& message) {
  // Sized for the largest digest, then cut to the length HMAC reports: 32 bytes for SHA-256.
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), out.data(),
            &length)) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  out.resize(length);
  return Data(std::move(out));
}

Data KeySystemCrypto::sha256(const Data& message) {
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (!EVP_Digest(message.data(), message.size(), out.data(), &length, EVP_sha256(), nullptr)) {
    throw std::runtime_error("SHA-256 failed");
  }
  out.resize(length);
  return Data(std::move(out));
}

Data KeySystemCrypto::randomBytes(size_t count) {
  std::vector<uint8_t> out(count);
  // count must fit an int, since that is the type RAND_bytes takes.
  if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) throw std::runtime_error("no random bytes");
  return Data(std::move(out));
}

bool KeySystemCrypto::equalInConstantTime(const Data& left, const Data& right) {
  // Different lengths return false at once; only equal-length contents go to CRYPTO_memcmp.
  return left.size() == right.size() && CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

Data KeySystemCrypto::mask(const Data& bytes, std::string_view key, const Data& label) {
  Data stream = hmacSha256(key, label);
  // The key stream is one 32-byte HMAC output, so longer input throws. Applying the same key and
  // label twice returns the original bytes.
  if (bytes.size() > stream.size()) throw std::invalid_argument("mask longer than one HMAC block");
  std::vector<uint8_t> out(bytes.bytes());
  for (size_t i = 0; i < out.size(); ++i) out[i] ^= stream.bytes()[i];
  return Data(std::move(out));
}

}  // namespace platform
