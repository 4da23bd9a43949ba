#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Foundation/Data.h"

namespace platform {

// An ECDSA P-256 key of the simulated store with a self-signed certificate, valid from a minute before
// it is made: signatures of promotional offers and the PKCS#7 container of receipts. The key is made
// on first use, so that a store made at launch costs no key generation; safe from any thread.
class StoreCrypto {
 public:
  // A key of its own, made on first use; the certificate names commonName.
  explicit StoreCrypto(std::string commonName);
  ~StoreCrypto();
  StoreCrypto(const StoreCrypto&) = delete;
  StoreCrypto& operator=(const StoreCrypto&) = delete;

  // ECDSA over SHA-256, DER-encoded.
  Data sign(const Data& message) const;
  bool verify(const Data& message, const Data& signature) const;
  // A PKCS#7 signedData (DER) holding content, the signature and the certificate.
  Data signedContainer(const Data& content) const;
  std::string certificatePEM() const;
  // The SHA-1 digest of message (20 bytes).
  static Data sha1(const Data& message);

  // The content of a DER PKCS#7 signedData whose signature checks against the trusted certificate;
  // none otherwise. What a server does with a receipt.
  static std::optional<Data> openSignedContainer(const Data& container, const std::string& trustedCertificatePEM);

 private:
  struct Keys;
  static std::unique_ptr<Keys> makeKeys(const std::string& commonName);
  // The key and certificate, made on the first call.
  const Keys& keys() const;

  const std::string commonName_;
  mutable std::once_flag keysMade_;
  mutable std::unique_ptr<Keys> keys_;  // set once under keysMade_, read-only afterwards
};

}  // namespace platform
