/*
 * Tests converting records through their visitFields lists. toDictionary writes each visited field
 * under its key. fromDictionary reads a dictionary back, or returns a refusal giving the field
 * path, the type wanted and the type found. The same reading decides the arguments of script
 * methods: RecordProbeModule answers with what it read, and the driver's refusal messages are
 * compared whole.
 */
#include "platform/ScriptHost/EncodableRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using test_support::ScriptHostDriver;

namespace {

// Chapter lists its fields by calling visit with each key and member; Episode nests it both in a
// list and as an optional.
struct Chapter {
  std::string title;
  int64_t start = 0;
  template <class Visit>
  void visitFields(Visit&& visit) const {
    visit("title", title);
    visit("start", start);
  }
  bool operator==(const Chapter& other) const = default;
};

struct Episode {
  std::string title;
  int season = 0;
  double rating = 0;
  bool watched = false;
  std::optional<std::string> note;
  // Unlike note, which is written as null when empty, an empty subtitle leaves its key out of the
  // dictionary entirely.
  OmittedWhenAbsent<std::string> subtitle;
  std::vector<Chapter> chapters;
  std::optional<Chapter> cliffhanger;
  // Takes any script value unchecked; pilot stores an array mixing a number and a string.
  Value extra;
  template <class Visit>
  void visitFields(Visit&& visit) const {
    visit("title", title);
    visit("season", season);
    visit("rating", rating);
    visit("watched", watched);
    visit("note", note);
    visit("subtitle", subtitle);
    visit("chapters", chapters);
    visit("cliffhanger", cliffhanger);
    visit("extra", extra);
  }
  bool operator==(const Episode& other) const = default;
};

Episode pilot() {
  Episode episode;
  episode.title = "Pilot";
  episode.season = 1;
  episode.rating = 4.5;
  episode.watched = true;
  episode.chapters = {{"Cold open", 0}, {"Titles", 95}};
  episode.cliffhanger = Chapter{"Tag", 1300};
  episode.extra = Array{1, "two"};
  return episode;
}

// Takes an episode as the script sends it, and answers what it read.
class RecordProbeModule : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    // Each selector's last two parts receive the promise's resolve and reject functions; the
    // record is read from the first argument.
    return {exportScriptMethod("watch:resolver:rejecter:", &RecordProbeModule::watch),
            exportScriptMethod("maybeWatch:resolver:rejecter:", &RecordProbeModule::maybeWatch)};
  }
  // Resolves with the record written back, so a round trip gives the very dictionary the script
  // sent.
  void watch(Episode episode, PromiseResolver resolve, PromiseRejecter) { resolve(toDictionary(episode)); }
  void maybeWatch(std::optional<Episode> episode, PromiseResolver resolve, PromiseRejecter) {
    // A null argument reads as an empty optional and resolves with null; otherwise only the title
    // comes back.
    resolve(episode ? Value(episode->title) : Value());
  }
};
SCRIPT_REGISTER_MODULE(RecordProbeModule);

// The pilot's dictionary with one key changed: null erases it.
Dictionary pilotWith(const std::string& key, Value value) {
  // Each case starts from pilot's full dictionary, so it differs from a valid record in just the
  // one key.
  Dictionary dictionary = toDictionary(pilot());
  if (value.isNull()) {
    dictionary.erase(key);
  } else {
    dictionary.set(key, std::move(value));
  }
  return dictionary;
}

}  // namespace

TEST(EncodableRecordReadingTest, ReadsBackWhatItWroteAndNamesTheFieldThatDoesNotFit) {
  Episode withoutCliffhanger = pilot();
  withoutCliffhanger.cliffhanger.reset();
  Dictionary chaptersWithBadStart = toDictionary(pilot());
  // The second chapter's start is a string, so the refusal path should carry the index of the bad
  // element.
  chaptersWithBadStart.set("chapters", Array{Dictionary{{"title", "a"}, {"start", 0}}, Dictionary{{"title", "b"}, {"start", "late"}}});
  // In a refusal the found type is empty when the key is absent. Two to the 40th is integral but
  // does not fit season's int, so it is refused as "a number".
  struct Case {
    const char* name;
    Dictionary dictionary;
    std::optional<Episode> read;
    std::optional<FieldRefusal> refusal;
  } cases[] = {
      {"as written", toDictionary(pilot()), pilot(), std::nullopt},
      {"optional fields missing or null, other keys ignored",
       [] {
         // Optional fields may be missing or null, and unknown keys are skipped. The null
         // cliffhanger is the only difference from pilot, and it reads back empty.
         Dictionary dictionary = pilotWith("subtitle", Value());
         dictionary.erase("note");
         dictionary.set("cliffhanger", Value());
         dictionary.set("unknown", 1);
         return dictionary;
       }(),
       withoutCliffhanger, std::nullopt},
      {"required field missing", pilotWith("title", Value()), std::nullopt, FieldRefusal{"title", "a string", std::nullopt}},
      {"string for an integer", pilotWith("season", "two"), std::nullopt, FieldRefusal{"season", "an integer", "a string"}},
      {"fraction for an integer", pilotWith("season", 1.5), std::nullopt, FieldRefusal{"season", "an integer", "a number"}},
      {"integer beyond the field's range", pilotWith("season", int64_t(1) << 40),
       std::nullopt, FieldRefusal{"season", "an integer", "a number"}},
      {"number for a boolean", pilotWith("watched", 1), std::nullopt, FieldRefusal{"watched", "a boolean", "a number"}},
      {"wrong type inside an optional", pilotWith("note", 5), std::nullopt, FieldRefusal{"note", "a string", "a number"}},
      {"object for a list", pilotWith("chapters", Dictionary()), std::nullopt, FieldRefusal{"chapters", "an array", "an object"}},
      {"field of a listed record", chaptersWithBadStart, std::nullopt, FieldRefusal{"chapters[1].start", "an integer", "a string"}},
      {"field of a nested record missing", pilotWith("cliffhanger", Dictionary{{"start", 1}}),
       std::nullopt, FieldRefusal{"cliffhanger.title", "a string", std::nullopt}},
  };
  // Each case expects either a refusal equal in every part or a record equal to the expected one.
  for (const Case& c : cases) {
    auto read = fromDictionary<Episode>(c.dictionary);
    if (c.refusal) {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), *c.refusal) << c.name;
    } else {
      // On an unexpected refusal, the failure message shows its description.
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().description();
      EXPECT_EQ(*read, *c.read) << c.name;
    }
  }
}

TEST(EncodableRecordReadingTest, AnAbsentOmittedFieldLeavesItsKeyOut) {
  Episode episode = pilot();
  // An absent OmittedWhenAbsent field writes no key at all.
  EXPECT_FALSE(toDictionary(episode).contains("subtitle"));
  // An absent std::optional field writes its key holding null.
  EXPECT_TRUE(toDictionary(episode).find("note")->isNull());
  episode.subtitle = std::string("Where it starts");
  EXPECT_EQ(*toDictionary(episode).find("subtitle"), Value("Where it starts"));
  // Once set, the subtitle survives a write and a read unchanged.
  EXPECT_EQ(fromDictionary<Episode>(toDictionary(episode))->subtitle, episode.subtitle);
}

TEST(EncodableRecordReadingTest, ARecordIsAMethodArgumentRefusedWithTheFieldItLacks) {
  ScriptHostDriver driver;
  // The record is read from the dictionary before watch runs, and the dictionary written back
  // equals the one sent.
  EXPECT_EQ(driver.callAndWait("RecordProbeModule", "watch", {toDictionary(pilot())})->resolvedValue(),
            Value(toDictionary(pilot())));
  // An optional record parameter accepts null as empty.
  EXPECT_EQ(driver.callAndWait("RecordProbeModule", "maybeWatch", {nullptr})->resolvedValue(), Value());
  EXPECT_EQ(driver.callAndWait("RecordProbeModule", "maybeWatch", {toDictionary(pilot())})->resolvedValue(),
            Value("Pilot"));

  // Messages start with module, method and argument number. A misfit at the top says what the
  // argument must be; a misfit inside quotes the field path; a missing field says so and names the
  // type it must be.
  struct Case {
    const char* method;
    Value argument;
    std::string refusal;
  } cases[] = {
      {"watch", "Pilot", "RecordProbeModule.watch: argument 1 must be an object, not a string"},
      {"watch", nullptr, "RecordProbeModule.watch: argument 1 must be an object, not null"},
      {"watch", pilotWith("season", "two"),
       "RecordProbeModule.watch: argument 1: \"season\" must be an integer, not a string"},
      {"watch", pilotWith("title", Value()),
       "RecordProbeModule.watch: argument 1: \"title\" is missing; it must be a string"},
      {"maybeWatch", 7, "RecordProbeModule.maybeWatch: argument 1 must be an object, not a number"},
      {"maybeWatch", pilotWith("cliffhanger", Dictionary{{"title", "Tag"}, {"start", true}}),
       "RecordProbeModule.maybeWatch: argument 1: \"cliffhanger.start\" must be an integer, not a boolean"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driver.call("RecordProbeModule", c.method, {c.argument})->refusal(), c.refusal) << c.argument;
  }
}
