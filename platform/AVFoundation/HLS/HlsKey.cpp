/*
 * Turns a key tag line into an HlsKey, and maps each HlsKeyMethod to and from its METHOD word
 * through one shared table, so both directions stay in step. fromTag reads the attributes with
 * HlsAttributeReader and returns the reader's first failure. Only after that does it check how the
 * attributes combine: NONE must stand alone, and any other method must carry a URI.
 */
#include "platform/AVFoundation/HLS/HlsKey.h"

#include <algorithm>
#include <utility>

#include "platform/AVFoundation/HLS/HlsAttributeReader.h"

namespace platform {

namespace {

constexpr std::pair<HlsKeyMethod, const char*> kMethodNames[] = {
    {HlsKeyMethod::kNone, "NONE"},
    {HlsKeyMethod::kAes128, "AES-128"},
    {HlsKeyMethod::kSampleAes, "SAMPLE-AES"},
    {HlsKeyMethod::kSampleAesCtr, "SAMPLE-AES-CTR"},
};

// Any word not in the table gives kNone.
HlsKeyMethod methodNamed(const std::string& name) {
  for (const auto& [method, text] : kMethodNames) {
    if (name == text) return method;
  }
  return HlsKeyMethod::kNone;
}

}  // namespace

const char* HlsKey::methodName(HlsKeyMethod method) {
  for (const auto& [known, text] : kMethodNames) {
    if (known == method) return text;
  }
  // Reached only for a value outside the four enumerators listed in kMethodNames.
  return "NONE";
}

HlsParseResult<HlsKey> HlsKey::fromTag(const HlsLine& line) {
  HlsAttributeReader read(line);
  read.require({"METHOD"});
  HlsKey key;
  key.method = methodNamed(read.enumeratedString("METHOD", {"NONE", "AES-128", "SAMPLE-AES", "SAMPLE-AES-CTR"})
                               .value_or("NONE"));
  key.uri = read.quotedString("URI").value_or("");
  key.keyFormat = read.quotedString("KEYFORMAT").value_or(kIdentityKeyFormat);
  key.keyFormatVersions = read.quotedString("KEYFORMATVERSIONS").value_or("1");
  // A shorter sequence is right-aligned in the 16 bytes after leading zeros, so it keeps the same
  // 128-bit number: 0x0102 gives fourteen zero bytes, then 01 02.
  if (auto iv = read.hexadecimalSequence("IV")) {
    if (iv->size() > 16) {
      read.fail(HlsParseErrorCode::kInvalidAttributeValue, "IV must be a 128-bit number");
    } else {
      key.iv.emplace();
      key.iv->fill(0);
      std::copy(iv->begin(), iv->end(), key.iv->end() - iv->size());
    }
  }
  // Returns a missing METHOD or an overlong IV before the combination checks below run on partly
  // filled fields.
  RETURN_IF_FAILED(read.status());

  if (key.method == HlsKeyMethod::kNone) {
    // Asks the reader whether each attribute was present rather than testing the fields, since the
    // defaults make an absent KEYFORMAT look the same as an explicit "identity".
    if (read.find("URI") || read.find("IV") || read.find("KEYFORMAT") || read.find("KEYFORMATVERSIONS")) {
      return line.error(HlsParseErrorCode::kInvalidAttributeValue, "METHOD=NONE allows no other attribute");
    }
  } else if (key.uri.empty()) {
    return line.error(HlsParseErrorCode::kMissingAttribute, "the attribute URI is missing");
  }
  return key;
}

}  // namespace platform
