/*
 * Makes and uses the simulated store's signing key: an EC P-256 key and a self-signed X.509
 * certificate naming commonName, created lazily by keys() on the first call to any signing,
 * checking or export method. sign and verify do ECDSA over SHA-256 with that key. signedContainer
 * wraps content in a PKCS#7 signedData that carries the certificate. openSignedContainer is static
 * and needs only the certificate's PEM text, so the side that checks a receipt never touches the
 * key. OpenSSL objects live in unique_ptr aliases that free them with the matching OpenSSL
 * function.
 */
#include "platform/Simulation/StoreCrypto.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <stdexcept>
#include <vector>

#include "platform/Foundation/CryptoLibraryExitGate.h"

namespace platform {
namespace {

// Setting this namespace-scope constant calls install() during static initialization of this file,
// before any function here can run; the value itself is never read.
[[maybe_unused]] const bool kExitGateInstalledForStore = CryptoLibraryExitGate::install();

// Free is a non-type template parameter naming the OpenSSL release function, so each alias below
// holds no per-object state.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* pointer) const {
    Free(pointer);
  }
};

using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, Deleter<X509_free>>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;

// Ten years of 365 days: 10 × 31,536,000 = 315,360,000 seconds after the moment of signing.
constexpr long kCertificateLifetimeSeconds = 10L * 365 * 24 * 60 * 60;
// A checker whose clock runs a little behind ours still finds the certificate already valid.
constexpr long kCertificateBackdateSeconds = 60;

// A read-only view of data, which must outlive it.
BioPtr memoryBio(const Data& data) {
  return BioPtr(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
}

// Copies the whole memory BIO into a fresh Data, since the pointer BIO_get_mem_data gives belongs
// to the BIO; this works both for a view made by memoryBio and for an output BIO that was written
// to.
Data bioContents(BIO* bio) {
  char* bytes = nullptr;
  long length = BIO_get_mem_data(bio, &bytes);
  return Data(std::vector<uint8_t>(bytes, bytes + length));
}

}  // namespace

struct StoreCrypto::Keys {
  KeyPtr key;
  CertificatePtr certificate;
};

StoreCrypto::StoreCrypto(std::string commonName) : commonName_(std::move(commonName)) {}

const StoreCrypto::Keys& StoreCrypto::keys() const {
  // If makeKeys throws, std::call_once leaves the flag unset and rethrows, so the next call tries
  // to make the key again instead of returning a missing one.
  std::call_once(keysMade_, [this] { keys_ = makeKeys(commonName_); });
  return *keys_;
}

std::unique_ptr<StoreCrypto::Keys> StoreCrypto::makeKeys(const std::string& commonName) {
  auto keys = std::make_unique<Keys>();
  keys->key.reset(EVP_EC_gen("P-256"));
  if (!keys->key) throw std::runtime_error("cannot make a P-256 key");

  CertificatePtr certificate(X509_new());
  // X.509 versions count from zero, so 2 makes a version 3 certificate.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kCertificateBackdateSeconds);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kCertificateLifetimeSeconds);
  X509_set_pubkey(certificate.get(), keys->key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  // Making the issuer the same as the subject, and signing with the certificate's own key below,
  // is what makes it self-signed.
  X509_set_issuer_name(certificate.get(), name);
  if (X509_sign(certificate.get(), keys->key.get(), EVP_sha256()) <= 0) {
    throw std::runtime_error("cannot sign the store's certificate");
  }
  keys->certificate = std::move(certificate);
  return keys;
}

StoreCrypto::~StoreCrypto() = default;

Data StoreCrypto::sign(const Data& message) const {
  DigestContextPtr context(EVP_MD_CTX_new());
  size_t length = 0;
  // The first EVP_DigestSign call, with no output buffer, only reports the largest signature
  // length.
  if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, keys().key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size()) != 1) {
    throw std::runtime_error("ECDSA signing failed");
  }
  std::vector<uint8_t> signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1) {
    throw std::runtime_error("ECDSA signing failed");
  }
  // DER ECDSA signatures vary by a few bytes, so the buffer is cut to the length the second call
  // actually wrote.
  signature.resize(length);
  return Data(std::move(signature));
}

bool StoreCrypto::verify(const Data& message, const Data& signature) const {
  DigestContextPtr context(EVP_MD_CTX_new());
  if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, keys().key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

Data StoreCrypto::signedContainer(const Data& content) const {
  auto input = memoryBio(content);
  // PKCS7_BINARY signs the bytes unchanged, with no MIME line-ending translation; the certificate
  // goes into the container because no flag leaves it out.
  Pkcs7Ptr container(PKCS7_sign(keys().certificate.get(), keys().key.get(), nullptr, input.get(), PKCS7_BINARY));
  if (!container) throw std::runtime_error("PKCS#7 signing failed");
  BioPtr output(BIO_new(BIO_s_mem()));
  if (i2d_PKCS7_bio(output.get(), container.get()) != 1) throw std::runtime_error("PKCS#7 encoding failed");
  return bioContents(output.get());
}

Data StoreCrypto::sha1(const Data& message) {
  // The buffer starts at the largest digest size and is cut to what EVP_Digest reports, 20 bytes
  // for SHA-1.
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 failed");
  }
  digest.resize(length);
  return Data(std::move(digest));
}

std::string StoreCrypto::certificatePEM() const {
  BioPtr output(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(output.get(), keys().certificate.get());
  return bioContents(output.get()).toString();
}

std::optional<Data> StoreCrypto::openSignedContainer(const Data& container, const std::string& trustedCertificatePEM) {
  // certificateText has to outlive certificateInput, because memoryBio only views the bytes and
  // does not copy them.
  Data certificateText = Data::fromString(trustedCertificatePEM);
  auto certificateInput = memoryBio(certificateText);
  CertificatePtr trusted(PEM_read_bio_X509(certificateInput.get(), nullptr, nullptr, nullptr));
  auto input = memoryBio(container);
  Pkcs7Ptr signedData(d2i_PKCS7_bio(input.get(), nullptr));
  if (!trusted || !signedData) return std::nullopt;
  StorePtr store(X509_STORE_new());
  X509_STORE_add_cert(store.get(), trusted.get());
  BioPtr output(BIO_new(BIO_s_mem()));
  // The signer certificate comes from the container itself and must chain to the one trusted
  // certificate in store; a container signed by any other key fails, and so does unparsable PEM or
  // DER above.
  if (PKCS7_verify(signedData.get(), nullptr, store.get(), nullptr, output.get(), PKCS7_BINARY) != 1) {
    return std::nullopt;
  }
  return bioContents(output.get());
}

}  // namespace platform
