/*
 * Checks makeErrorDictionary, which turns a platform error, or none, into a dictionary with two
 * entries. The "code" entry is the error code as text. The "message" entry is one line: a type
 * label, the domain and code, the userInfo description, any inner-error fields, and last the error
 * log or "<null>". The cases fix which domain and code pairs get a named type, when the passed-in
 * default label is used, and the order of the appended parts.
 */
#include "TarselAVFoundation/PlayerErrorDictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarsel;
using namespace platform;

// Pairs with no named type fall back to the label passed as the second argument, even when the
// domain also has named codes.
TEST(PlayerErrorDictionaryTest, CategoryComesFromTheErrorWhereItIsKnown) {
  struct Case {
    std::string domain;
    int64_t code;
    std::string expectedPrefix;
  };
  const std::vector<Case> cases{
      {"AVFoundationErrorDomain", -11821, "type: decode, domain: AVFoundationErrorDomain code: -11821, userInfo: "},
      {"AVFoundationErrorDomain", -11828, "type: unsupported, domain: AVFoundationErrorDomain code: -11828, userInfo: "},
      {"NSURLErrorDomain", -1009, "type: network, domain: NSURLErrorDomain code: -1009, userInfo: "},
      {"AVFoundationErrorDomain", -11800, "type: unknown, domain: AVFoundationErrorDomain code: -11800, userInfo: "},
      {"CoreMediaErrorDomain", 12, "type: unknown, domain: CoreMediaErrorDomain code: 12, userInfo: "},
  };
  for (const auto& c : cases) {
    const Dictionary dictionary = makeErrorDictionary(Error::make(c.domain, c.code), "unknown", std::nullopt);
    EXPECT_EQ(dictionary.find("code")->asString(), std::to_string(c.code));
    const std::string message = dictionary.find("message")->asString();
    // rfind from position 0 can only match at the very start, so this tests the prefix: it gives 0
    // on a match and npos otherwise.
    EXPECT_EQ(message.rfind(c.expectedPrefix, 0), 0u) << message;
    // Without an underlying error in userInfo, no inner-error fields are written at all.
    EXPECT_EQ(message.find("innerError"), std::string::npos) << message;
    // A nullopt log is written as the literal "<null>", always as the final part.
    EXPECT_TRUE(message.ends_with(", errorLog: <null>")) << message;
  }
}

TEST(PlayerErrorDictionaryTest, UnderlyingErrorAndLogAreAppendedInOrder) {
  const ErrorPtr inner = Error::make("NSPOSIXErrorDomain", 54, {{kNSLocalizedDescriptionKey, "reset by peer"},
                                                                 {kNSLocalizedFailureReasonErrorKey, "peer left"}});
  // The inner error is stored as a Value under the underlying-error key, which is where the
  // dictionary looks for it.
  const ErrorPtr error = Error::make("CoreMediaErrorDomain", -12938, {{kNSUnderlyingErrorKey, Value(inner)}});

  const std::string message =
      makeErrorDictionary(error, "unknown", std::string("#EXT-X-ERROR 404")).find("message")->asString();

  // Inner fields follow userInfo in a fixed order: code, domain, description, failure reason,
  // recovery suggestion. An absent suggestion reads "<null>", and the log text is appended last,
  // unchanged.
  const std::string tail =
      ", innerErrorCode: 54, innerErrorDomain: NSPOSIXErrorDomain, innerErrorDescription: reset by peer, "
      "innerErrorFailureReason: peer left, innerErrorRecoverySuggestion: <null>, errorLog: #EXT-X-ERROR 404";
  EXPECT_TRUE(message.ends_with(tail)) << message;
  EXPECT_EQ(message.rfind("type: unknown, domain: CoreMediaErrorDomain code: -12938, userInfo: ", 0), 0u) << message;
}

TEST(PlayerErrorDictionaryTest, MissingErrorReadsUnknown) {
  // A null error still yields both entries, with "unknown" as code and domain and an empty
  // dictionary's description as userInfo.
  const Dictionary dictionary = makeErrorDictionary(nullptr, "unknown", std::nullopt);
  EXPECT_EQ(dictionary.find("code")->asString(), "unknown");
  EXPECT_EQ(dictionary.find("message")->asString(),
            "type: unknown, domain: unknown code: unknown, userInfo: " + Value(Dictionary{}).description() +
                ", errorLog: <null>");
}
