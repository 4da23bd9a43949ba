/*
 * Checks the typed readers of DictionaryFields against one dictionary holding a value of every
 * kind. A reader returns its value only when the stored kind matches, and none otherwise, exactly
 * as for a missing key. Scalar readers return optionals; the dictionary and array readers return
 * pointers into the dictionary, null on a mismatch. Numbers cross over one way each: a whole
 * double reads as an integer, and an integer reads as a finite number.
 */
#include "platform/Foundation/DictionaryFields.h"

#include <gtest/gtest.h>

#include <limits>

using namespace platform;

namespace {

// One value of each kind, under the name of its kind.
const Dictionary& everyKind() {
  // Built once on first call and returned by reference, so pointers from dictionaryField and
  // arrayField stay valid for the whole test.
  static const Dictionary dictionary{{"text", "a"},
                                     {"integer", 3},
                                     {"wholeDouble", 3.0},
                                     {"fraction", 1.5},
                                     {"beyondExact", 1e300},
                                     {"infinite", std::numeric_limits<double>::infinity()},
                                     {"flag", true},
                                     {"date", Date::fromTimeIntervalSince1970(86400)},
                                     {"nested", Dictionary{{"inner", 1}}},
                                     {"list", Array{1, 2}},
                                     {"null", nullptr}};
  return dictionary;
}

}  // namespace

TEST(DictionaryFieldsTest, EachReadTakesItsOwnTypeOnlyAndAMissingKeyIsNone) {
  const Dictionary& d = everyKind();
  EXPECT_EQ(stringField(d, "text"), "a");
  EXPECT_EQ(integerField(d, "integer"), 3);
  EXPECT_EQ(integerField(d, "wholeDouble"), 3) << "the script and JSON have one number type";
  EXPECT_EQ(finiteNumberField(d, "fraction"), 1.5);
  EXPECT_EQ(finiteNumberField(d, "integer"), 3.0);
  EXPECT_EQ(boolField(d, "flag"), true);
  EXPECT_EQ(dateField(d, "date"), Date::fromTimeIntervalSince1970(86400));
  ASSERT_NE(dictionaryField(d, "nested"), nullptr);
  EXPECT_EQ(*dictionaryField(d, "nested"), (Dictionary{{"inner", 1}}));
  ASSERT_NE(arrayField(d, "list"), nullptr);
  EXPECT_EQ(arrayField(d, "list")->size(), 2u);

  // A fraction, a double too large for an exact integer, and infinity are all refused, so only
  // whole doubles convert to integers.
  for (const char* key : {"fraction", "beyondExact", "infinite", "text", "flag", "null", "absent"}) {
    EXPECT_EQ(integerField(d, key), std::nullopt) << key;
  }
  for (const char* key : {"infinite", "text", "null", "absent"}) EXPECT_EQ(finiteNumberField(d, key), std::nullopt) << key;
  for (const char* key : {"integer", "flag", "null", "absent"}) EXPECT_EQ(stringField(d, key), std::nullopt) << key;
  // An integer is no bool, and on the next line a plain number is no date.
  for (const char* key : {"integer", "text", "null", "absent"}) EXPECT_EQ(boolField(d, key), std::nullopt) << key;
  for (const char* key : {"fraction", "text", "absent"}) EXPECT_EQ(dateField(d, key), std::nullopt) << key;
  for (const char* key : {"list", "text", "absent"}) EXPECT_EQ(dictionaryField(d, key), nullptr) << key;
  for (const char* key : {"nested", "text", "absent"}) EXPECT_EQ(arrayField(d, key), nullptr) << key;
}
