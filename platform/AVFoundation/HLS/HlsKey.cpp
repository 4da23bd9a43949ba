#include "platform/AVFoundation/HLS/HlsKey.h"

#include <algorithm>

#include "platform/AVFoundation/HLS/HlsAttributeReader.h"

namespace platform {

namespace {

HlsKeyMethod methodNamed(const std::string& name) {
  if (name == "AES-128") return HlsKeyMethod::kAes128;
  if (name == "SAMPLE-AES") return HlsKeyMethod::kSampleAes;
  if (name == "SAMPLE-AES-CTR") return HlsKeyMethod::kSampleAesCtr;
  return HlsKeyMethod::kNone;
}

}  // namespace

HlsParseResult<HlsKey> HlsKey::fromTag(const HlsLine& line) {
  HlsAttributeReader read(line);
  read.require({"METHOD"});
  HlsKey key;
  key.method = methodNamed(read.enumeratedString("METHOD", {"NONE", "AES-128", "SAMPLE-AES", "SAMPLE-AES-CTR"})
                               .value_or("NONE"));
  key.uri = read.quotedString("URI").value_or("");
  key.keyFormat = read.quotedString("KEYFORMAT").value_or(kIdentityKeyFormat);
  key.keyFormatVersions = read.quotedString("KEYFORMATVERSIONS").value_or("1");
  if (auto iv = read.hexadecimalSequence("IV")) {
    if (iv->size() > 16) {
      read.fail(HlsParseErrorCode::kInvalidAttributeValue, "IV must be a 128-bit number");
    } else {
      key.iv.emplace();
      key.iv->fill(0);
      std::copy(iv->begin(), iv->end(), key.iv->end() - iv->size());
    }
  }
  if (read.error()) return *read.error();

  if (key.method == HlsKeyMethod::kNone) {
    if (read.find("URI") || read.find("IV") || read.find("KEYFORMAT") || read.find("KEYFORMATVERSIONS")) {
      return line.error(HlsParseErrorCode::kInvalidAttributeValue, "METHOD=NONE allows no other attribute");
    }
  } else if (key.uri.empty()) {
    return line.error(HlsParseErrorCode::kMissingAttribute, "the attribute URI is missing");
  }
  return key;
}

}  // namespace platform
