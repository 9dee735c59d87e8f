// Behaviour every preference store shares, run against the memory store and the SQLite file store. For the
// file store, Reopen() closes the store and opens the same file again, so each check after it also proves
// the value survived a restart.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PrefsTestFiles.h"
#include "platform/core/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/prefs/SqlitePreferenceStore.h"

namespace zr {
namespace {

using prefs_test::TempDir;
using Kind = PreferenceEntry::Kind;

// One parameter of the suite: name labels the generated tests, and onDisk tells Reopen() whether
// there is a file to close and open again.
struct StoreKind {
  std::string name;
  bool onDisk;
};

void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

class PreferenceStoreBehaviour : public ::testing::TestWithParam<StoreKind> {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs with the null store
  // that a failed open leaves behind.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Reopen()); }

  void TearDown() override {
    // The store is destroyed before the log is read, so an error logged while closing fails the
    // test too.
    store.reset();
    EXPECT_EQ(log->Texts(LogLevel::Error), std::vector<std::string>{}) << "ordinary use logged errors";
  }

  void Reopen() {
    if (!GetParam().onDisk) {
      // The memory store is created once and then kept, since a new one would start empty. For it
      // both passes of a test read the same object.
      if (!store) store = std::make_unique<MemoryPreferenceStore>();
      return;
    }
    // The old store must be gone before the file is opened again: the assignment further down
    // would otherwise destroy it only after the new store had loaded.
    store.reset();
    auto opened = SqlitePreferenceStore::Open(dir.File("prefs.sqlite"));
    ASSERT_TRUE(opened.Ok()) << opened.ErrorMessage();
    // A damage report would mean the file had been set aside and a new store begun in its place,
    // so it counts as a failure even though the open succeeded.
    EXPECT_FALSE(opened.Value()->DamagedFile().has_value());
    store = std::move(opened).Value();
  }

  ScopedLogCapture log;
  TempDir dir;
  std::unique_ptr<PreferenceStore> store;
};

const std::vector<std::string>& SampleTexts() {
  // The samples cover empty text, tabs, quotes, line ends, bytes that are not UTF-8, 2048 letters
  // followed by one three-byte character (2051 bytes), and a single value of 1048576 bytes.
  static const std::vector<std::string> texts = {
      "",
      "plain",
      "door1:Open\tdoor2:Close\tdrawer:Locked",
      "a:b::c:",
      "\t\tleading and trailing tabs\t",
      R"({"items":[{"name":"鍵","count":1}],"opened":true,"note":"a\tb"})",
      "謎の部屋へようこそ。扉は閉まっています",
      "鍵:開\t扉:閉",
      "line one\nline two\r\n",
      "it's \"quoted\"; DROP TABLE prefs; --",
      std::string("\xff\xfe\x80 not UTF-8"),
      std::string(2048, 'x') + "終",
      std::string(1 << 20, 'y'),
  };
  return texts;
}

TEST_P(PreferenceStoreBehaviour, StringsRoundTripExactly) {
  const auto& texts = SampleTexts();
  for (size_t i = 0; i < texts.size(); ++i) store->SetString("text" + std::to_string(i), texts[i]);
  // Pass 0 reads from the store that took the writes, and the reopen at its end gives pass 1 a
  // store loaded from the file. The reopen after pass 1 checks once more that the file opens
  // undamaged.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string key = "text" + std::to_string(i);
      SCOPED_TRACE(key + (pass ? " after reopening" : ""));
      EXPECT_TRUE(store->HasKey(key));
      // A stored empty text is a value, not an absent key: the default does not apply.
      EXPECT_EQ(store->GetString(key, "default"), texts[i]);
    }
    // An ASSERT inside Reopen() returns from Reopen() alone. This wrapper ends the test as well;
    // without it the second pass would dereference the store that Reopen() had already reset to
    // null.
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
}

TEST_P(PreferenceStoreBehaviour, IntsRoundTripOverTheWhole32BitRange) {
  const std::vector<int> values = {0, 1, -1, 42, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  for (size_t i = 0; i < values.size(); ++i) store->SetInt("int" + std::to_string(i), values[i]);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE("value " + std::to_string(values[i]) + (pass ? " after reopening" : ""));
      EXPECT_EQ(store->GetInt("int" + std::to_string(i), 99), values[i]);
    }
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
}

TEST_P(PreferenceStoreBehaviour, FloatsRoundTripBitForBit) {
  using L = std::numeric_limits<float>;
  const std::vector<float> values = {0.0f,     -0.0f,       1.0f,         -0.5f,       0.1f,        1.0f / 3.0f,
                                     L::max(), L::lowest(), L::min(),     L::denorm_min(), L::infinity(),
                                     -L::infinity(), L::quiet_NaN()};
  for (size_t i = 0; i < values.size(); ++i) store->SetFloat("float" + std::to_string(i), values[i]);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE("case " + std::to_string(i) + (pass ? " after reopening" : ""));
      const float got = store->GetFloat("float" + std::to_string(i), 7.0f);
      // NaN is unequal to itself, so it only has to come back as some NaN and its payload bits are
      // not compared. Other values are compared as bit patterns, because 0.0f == -0.0f would hide
      // a lost sign.
      if (std::isnan(values[i]))
        EXPECT_TRUE(std::isnan(got)) << got;
      else
        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(values[i])) << got << " vs " << values[i];
    }
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
}

TEST_P(PreferenceStoreBehaviour, KeysMayHoldAnyTextAndAreListedInByteOrder) {
  const std::vector<std::string> keys = {"SavedLevel_ep2", "1", "", "鍵", "a\tb", "it's", "key with spaces",
                                         "Tutorial", "ZuraviRozorov_Data_NumberOfHits_ep1Stage3"};
  for (const auto& key : keys) store->SetString(key, "value of " + key);
  // std::string compares chars as unsigned bytes, so the expected order is the empty key, "1", the
  // keys starting with capitals, those starting with small letters and last "鍵", whose first byte
  // is above 0x7F.
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "after reopening" : "before reopening");
    for (const auto& key : keys) EXPECT_EQ(store->GetString(key), "value of " + key) << "key '" << key << "'";
    EXPECT_EQ(store->Keys(), sorted);
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
}

TEST_P(PreferenceStoreBehaviour, AbsentKeysReadAsTheDefaults) {
  store->SetInt("present", 5);
  EXPECT_FALSE(store->HasKey("SavedLevel"));
  EXPECT_EQ(store->GetInt("SavedLevel"), 0);
  EXPECT_EQ(store->GetInt("SavedLevel", -7), -7);
  EXPECT_EQ(store->GetFloat("ZuraviRozorov_Data_Volume"), 0.0f);
  EXPECT_EQ(store->GetFloat("ZuraviRozorov_Data_Volume", 1.0f), 1.0f);
  EXPECT_EQ(store->GetString("Tutorial"), "");
  EXPECT_EQ(store->GetString("Tutorial", "NotYet"), "NotYet");
  EXPECT_EQ(store->Keys(), std::vector<std::string>{"present"});
}

// Which type a key is set with, and how it is read back with each getter.
struct TypedWrite {
  const char* name;
  Kind kind;
};

// The number five is written in each type, so a getter that converted between types would answer 5
// rather than its default and be caught.
void SetAs(PreferenceStore& store, const std::string& key, Kind kind) {
  switch (kind) {
    case Kind::Int: store.SetInt(key, 5); break;
    case Kind::Float: store.SetFloat(key, 5.0f); break;
    case Kind::String: store.SetString(key, "5"); break;
  }
}

// Reads the key with every getter and checks that only the getter of `kind` sees the value.
void ExpectHoldsOnly(const PreferenceStore& store, const std::string& key, Kind kind) {
  EXPECT_TRUE(store.HasKey(key));
  // Each default differs from five, so the result shows whether the value or the default was
  // given. For a key stored as Float the three getters answer -3, 5.0f and "default".
  EXPECT_EQ(store.GetInt(key, -3), kind == Kind::Int ? 5 : -3);
  EXPECT_EQ(store.GetFloat(key, -3.5f), kind == Kind::Float ? 5.0f : -3.5f);
  EXPECT_EQ(store.GetString(key, "default"), kind == Kind::String ? "5" : "default");
  const auto entries = store.Entries();
  auto it = std::find_if(entries.begin(), entries.end(), [&](const PreferenceEntry& e) { return e.key == key; });
  ASSERT_NE(it, entries.end());
  EXPECT_EQ(it->kind, kind);
}

const Kind ALL_KINDS[] = {Kind::Int, Kind::Float, Kind::String};

TEST_P(PreferenceStoreBehaviour, ReadingWithAnotherTypeGivesTheDefault) {
  for (Kind kind : ALL_KINDS) SetAs(*store, PreferenceKindName(kind), kind);
  for (int pass = 0; pass < 2; ++pass) {
    for (Kind kind : ALL_KINDS) {
      SCOPED_TRACE(std::string("stored as ") + PreferenceKindName(kind) + (pass ? " after reopening" : ""));
      ExpectHoldsOnly(*store, PreferenceKindName(kind), kind);
    }
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
}

TEST_P(PreferenceStoreBehaviour, SettingAnotherTypeReplacesTheType) {
  // Three kinds give six ordered pairs with different ends, and keyOf gives each pair a key of its
  // own so that one change cannot cover up another.
  std::vector<std::pair<Kind, Kind>> changes;
  for (Kind from : ALL_KINDS)
    for (Kind to : ALL_KINDS)
      if (from != to) changes.emplace_back(from, to);
  auto keyOf = [](Kind from, Kind to) { return std::string(PreferenceKindName(from)) + "->" + PreferenceKindName(to); };
  for (auto [from, to] : changes) {
    SetAs(*store, keyOf(from, to), from);
    SetAs(*store, keyOf(from, to), to);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (auto [from, to] : changes) {
      SCOPED_TRACE(keyOf(from, to) + (pass ? " after reopening" : ""));
      ExpectHoldsOnly(*store, keyOf(from, to), to);
    }
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
}

TEST_P(PreferenceStoreBehaviour, LaterWritesReplaceEarlierOnes) {
  store->SetInt("SavedLevel", 1);
  store->SetInt("SavedLevel", 2);
  store->SetInt("SavedLevel", 2);  // unchanged
  store->SetString("1", "door1:Open");
  store->SetString("1", "door1:Close");
  store->SetString("1", "door1:Open");  // back to an earlier value
  store->SetFloat("zero", 0.0f);
  store->SetFloat("zero", -0.0f);  // equal as numbers, different bits
  // Values are checked only after reopening, so a write wrongly skipped as unchanged shows up in
  // the file store even if memory held the right value.
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(store->GetInt("SavedLevel"), 2);
  EXPECT_EQ(store->GetString("1"), "door1:Open");
  // EXPECT_EQ would accept 0.0f here, so the sign is read instead. The default 1.0f is positive,
  // so a missing key fails as well.
  EXPECT_TRUE(std::signbit(store->GetFloat("zero", 1.0f)));
  EXPECT_EQ(store->Keys(), (std::vector<std::string>{"1", "SavedLevel", "zero"}));
}

TEST_P(PreferenceStoreBehaviour, DeleteRemovesOnlyThatKey) {
  store->SetString("1", "door1:Open");
  store->SetInt("SavedLevel", 3);
  store->SetFloat("ZuraviRozorov_Data_Volume", 0.5f);
  store->DeleteKey("SavedLevel");
  store->DeleteKey("never set");  // nothing to do, no error
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "after reopening" : "before reopening");
    EXPECT_FALSE(store->HasKey("SavedLevel"));
    EXPECT_EQ(store->GetInt("SavedLevel", -1), -1);
    EXPECT_FALSE(store->HasKey("never set"));
    EXPECT_EQ(store->GetString("1"), "door1:Open");
    EXPECT_EQ(store->GetFloat("ZuraviRozorov_Data_Volume"), 0.5f);
    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"1", "ZuraviRozorov_Data_Volume"}));
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
  store->SetInt("SavedLevel", 4);  // a deleted key can be set again
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(store->GetInt("SavedLevel"), 4);
}

TEST_P(PreferenceStoreBehaviour, EntriesGiveEveryKeyWithItsTypeAndValue) {
  store->SetString("b_text", "鍵:開");
  store->SetInt("a_int", -12);
  store->SetFloat("c_float", 0.25f);
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const auto entries = store->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "a_int");
  EXPECT_EQ(entries[0].kind, Kind::Int);
  EXPECT_EQ(entries[0].intValue, -12);
  EXPECT_EQ(entries[1].key, "b_text");
  EXPECT_EQ(entries[1].kind, Kind::String);
  EXPECT_EQ(entries[1].text, "鍵:開");
  EXPECT_EQ(entries[2].key, "c_float");
  EXPECT_EQ(entries[2].kind, Kind::Float);
  EXPECT_EQ(entries[2].floatValue, 0.25);
}

TEST_P(PreferenceStoreBehaviour, JsonDumpShowsEveryEntryWithItsType) {
  EXPECT_EQ(DumpPreferencesJson(*store), "{}");
  store->SetInt("SavedLevel", 1);
  store->SetString("1", "door1:Open\tdoor2:Close");
  store->SetString("Player", R"({"items":["鍵"]})");
  store->SetFloat("ZuraviRozorov_Data_Volume", 0.1f);
  // JSON has no number for NaN or the infinities, so the dump is expected to give them as the
  // strings "nan" and "-inf".
  store->SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  store->SetFloat("-inf", -std::numeric_limits<float>::infinity());
  // 0xFF and 0xFE never occur in UTF-8, which JSON text must be, so each is expected as U+FFFD in
  // the dump, in keys as well as values.
  store->SetString("bad\xff", "bytes \xfe");
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const std::string text = DumpPreferencesJson(*store);
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << text;
  // Objects compare equal whatever order their keys are written in. The 0.1 is parsed as a double,
  // so a dump that widened the float to 0.10000000149011612 would not match.
  const auto expected = nlohmann::json::parse(R"({
    "1": {"string": "door1:Open\tdoor2:Close"},
    "Player": {"string": "{\"items\":[\"鍵\"]}"},
    "SavedLevel": {"int": 1},
    "ZuraviRozorov_Data_Volume": {"float": 0.1},
    "nan": {"float": "nan"},
    "-inf": {"float": "-inf"},
    "bad\uFFFD": {"string": "bytes \uFFFD"}
  })");
  EXPECT_EQ(parsed, expected) << text;
  // The float is printed in its shortest form, not as the double nearest to 0.1f.
  EXPECT_NE(text.find("\"float\": 0.1\n"), std::string::npos) << text;
  // An indent of -1 puts the dump on one line. No stored text here contains a line break, so a
  // newline could only come from the layout.
  EXPECT_EQ(DumpPreferencesJson(*store, -1).find('\n'), std::string::npos);
}

// Every TEST_P above runs once per store. The lambda supplies the test name suffix, which
// GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, PreferenceStoreBehaviour,
                         ::testing::Values(StoreKind{"Memory", false}, StoreKind{"Sqlite", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zr
