#include <gtest/gtest.h>

#include <map>
#include <random>

#include "GameStateFixture.h"
#include "game_state/LevelStateMap.h"

namespace zr::test {
namespace {

using LevelStore = GameStateTest;

TEST_F(LevelStore, TextFormIsIdColonStateJoinedByTabInInsertionOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string text;
  };
  const Case cases[] = {
      {"empty map", {}, ""},
      {"one entry has no TAB", {{"door01", "Open"}}, "door01:Open"},
      {"two entries", {{"door01", "Open"}, {"box", "Close"}}, "door01:Open\tbox:Close"},
      {"Japanese ids and values", {{"引き出し", "Open"}, {"金庫", "開いた"}}, "引き出し:Open\t金庫:開いた"},
      {"empty state text", {{"lamp", ""}, {"a", "Open"}}, "lamp:\ta:Open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveDataInLevel::DeleteCachedSaveData();
    prefs.DeleteKey("0");
    SaveDataInLevel store;
    for (const auto& [id, state] : c.entries) store.AddData(id, state);
    EXPECT_EQ(store.Serialized(), c.text);
    EXPECT_EQ(store.GetString(), c.text);
    store.Save();
    EXPECT_EQ(prefs.GetString("0", "<absent>"), c.text);

    // Round trip: a fresh process reads the same entries back.
    SaveDataInLevel::DeleteCachedSaveData();
    SaveDataInLevel reloaded;
    EXPECT_EQ(SaveDataInLevel::CachedEntryCount(), c.entries.size());
    for (const auto& [id, state] : c.entries) EXPECT_EQ(reloaded.GetState(id), state) << id;
    EXPECT_EQ(reloaded.Serialized(), c.text);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LevelStore, PiecesThatDoNotSplitIntoIdAndStateAreNoEntriesButAreKeptInTheTextWrittenBack) {
  prefs.SetString("0", "a:Open\tx\tb:c:d\tc:Close");
  SaveDataInLevel store;
  EXPECT_EQ(SaveDataInLevel::CachedEntryCount(), 2u);
  EXPECT_EQ(store.GetState("a"), "Open");
  EXPECT_EQ(store.GetState("c"), "Close");
  EXPECT_EQ(store.GetState("x"), std::nullopt);
  EXPECT_EQ(store.GetState("b"), std::nullopt);
  EXPECT_EQ(store.Serialized(), "x\tb:c:d\ta:Open\tc:Close");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LevelStore, LoadingOddTextsNeverFails) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const Case cases[] = {
      {"", {}},
      {"\t\t", {}},
      {"a:Open\t", {{"a", "Open"}}},
      {":Open\tb:Close", {{"b", "Close"}}},              // an empty id is skipped
      {"a:Open\ta:Close", {{"a", "Close"}}},             // a repeated id keeps its last state
      {"a:Open\tb:Close\ta:Locked", {{"a", "Locked"}, {"b", "Close"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    SaveDataInLevel::DeleteCachedSaveData();
    prefs.SetString("0", c.text);
    SaveDataInLevel store;
    EXPECT_EQ(SaveDataInLevel::CachedEntryCount(), c.entries.size());
    for (const auto& [id, state] : c.entries) EXPECT_EQ(store.GetState(id), state);
  }
}

TEST_F(LevelStore, AddReplaceRemoveAndAbsentIds) {
  SaveDataInLevel store;
  store.AddData("door", "Close");
  store.AddData("door", "Open");
  EXPECT_EQ(store.Serialized(), "door:Open");
  store.AddData("", "Open");
  EXPECT_EQ(store.Serialized(), "door:Open");

  // Absent is nothing, not the empty text.
  EXPECT_EQ(store.GetState("box"), std::nullopt);
  store.AddData("box", "");
  EXPECT_EQ(store.GetState("box"), std::string());

  store.RemoveData("box");
  EXPECT_EQ(store.GetState("box"), std::nullopt);
  EXPECT_TRUE(Errors().empty());

  store.RemoveData("引き出し");
  EXPECT_EQ(Errors(), std::vector<std::string>{"SaveDataInLevel : data\"引き出し\"は存在しないため、Removeに失敗しました。"});
  EXPECT_EQ(store.Serialized(), "door:Open");
  store.RemoveData("");  // empty id: nothing, no line
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(LevelStore, EntryAddedAfterARemovalTakesTheFreedPlace) {
  SaveDataInLevel store;
  for (const char* id : {"a", "b", "c"}) store.AddData(id, "Close");
  store.RemoveData("b");
  store.AddData("d", "Open");
  EXPECT_EQ(store.Serialized(), "a:Close\td:Open\tc:Close");
  store.AddData("e", "Open");
  EXPECT_EQ(store.Serialized(), "a:Close\td:Open\tc:Close\te:Open");
}

TEST_F(LevelStore, MapIsLoadedOnceAndSharedByEveryHandle) {
  prefs.SetString("0", "door:Open");
  SaveDataInLevel first;
  EXPECT_EQ(SaveDataInLevel::CachedDataKey(), "0");
  prefs.SetString("0", "door:Close");  // not looked at again while the map is cached
  SaveDataInLevel second;
  EXPECT_EQ(second.GetState("door"), "Open");
  second.AddData("box", "Close");
  EXPECT_EQ(first.GetState("box"), "Close");

  // After the cache is dropped, the next handle reloads from the store.
  SaveDataInLevel::DeleteCachedSaveData();
  EXPECT_FALSE(SaveDataInLevel::HasCachedData());
  EXPECT_EQ(first.GetState("door"), std::nullopt);
  first.AddData("ignored", "Open");  // no map: nothing
  SaveDataInLevel third;
  EXPECT_EQ(third.GetState("door"), "Close");
  EXPECT_EQ(third.GetState("ignored"), std::nullopt);
}

TEST_F(LevelStore, DeleteRemovesTheEntryAndTheNextHandleStartsEmpty) {
  SaveDataInLevel store;
  store.AddData("door", "Open");
  store.Save();
  ASSERT_TRUE(prefs.HasKey("0"));
  store.Delete();
  EXPECT_FALSE(prefs.HasKey("0"));
  EXPECT_FALSE(SaveDataInLevel::HasCachedData());
  SaveDataInLevel next;
  EXPECT_EQ(next.GetState("door"), std::nullopt);
  EXPECT_EQ(next.Serialized(), "");
  // A handle without a map writes nothing.
  SaveDataInLevel::DeleteCachedSaveData();
  store.Save();
  EXPECT_FALSE(prefs.HasKey("0"));
}

TEST_F(LevelStore, DeserializedAddsToTheLoadedMap) {
  SaveDataInLevel store;
  store.AddData("a", "Open");
  store.Deserialized("b:Close\tnot a pair\ta:Locked");
  EXPECT_EQ(store.Serialized(), "not a pair\ta:Locked\tb:Close");
  store.Deserialized("");
  EXPECT_EQ(SaveDataInLevel::CachedEntryCount(), 2u);
}

// --- mended faults ---

TEST_F(LevelStore, StatesNumbersAndNumberListsLoadWithoutAWarning) {
  // A swap puzzle keeps the order of its pieces as a list of numbers beside its state.
  prefs.SetString("0", "door:Open\tknob:3\tshift:-2\tblocks_order:1,2,0\tblocks:Open");
  SaveDataInLevel store;
  EXPECT_EQ(store.GetState("blocks_order"), "1,2,0");
  EXPECT_EQ(store.GetState("knob"), "3");
  EXPECT_TRUE(log->Texts(LogLevel::Warning).empty()) << testing::PrintToString(log->Texts(LogLevel::Warning));
}

TEST_F(LevelStore, UnreadableEntriesAreLoggedOnceEachAndSurviveTheNextSave) {
  struct Case {
    const char* name;
    std::string piece;
    std::string logged;  // the warning after the key, up to the reason
    bool entry;          // loaded as an entry (its state is only not one this program knows)
  };
  const std::string big(10 * 1024 * 1024, 'O');
  const Case cases[] = {
      {"two colons", "box:Open:extra", "the entry \"box:Open:extra\" cannot be read", false},
      {"empty id", ":Open", "the entry \":Open\" cannot be read", false},
      {"invalid UTF-8", "box\xff\xfe:Open", "the entry \"box\\xFF\\xFE:Open\" cannot be read", false},
      {"a NUL", std::string("box\0x:Open", 10), "the entry \"box\\x00x:Open\" cannot be read", false},
      {"10 MB state", "box:" + big, "the entry \"box:" + big.substr(0, 36) + "\"... (10485764 bytes) cannot be read",
       false},
      {"wrong-case name", "box:open", "the entry \"box:open\" holds no state name or number", true},
      {"trailing blank", "box:Open ", "the entry \"box:Open \" holds no state name or number", true},
      {"a broken list", "box:1,,2", "the entry \"box:1,,2\" holds no state name or number", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveDataInLevel::DeleteCachedSaveData();
    log->Clear();
    // The piece twice: still one line.
    prefs.SetString("0", "door:Open\t" + c.piece + "\tlamp:Close\t" + c.piece);
    SaveDataInLevel store;
    EXPECT_EQ(store.GetState("door"), "Open");
    EXPECT_EQ(store.GetState("lamp"), "Close");
    EXPECT_EQ(SaveDataInLevel::CachedEntryCount(), c.entry ? 3u : 2u);
    auto warnings = log->Texts(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_EQ(warnings[0].rfind("SaveDataInLevel : level state \"0\": " + c.logged, 0), 0u) << warnings[0];
    EXPECT_LT(warnings[0].size(), 300u);

    store.AddData("door", "Close");
    store.Save();
    const std::string saved = prefs.GetString("0");
    EXPECT_NE(saved.find(c.piece), std::string::npos) << "the entry is written back as it was";
    EXPECT_NE(saved.find("door:Close"), std::string::npos);
    // The saved text reads back the same: nothing is lost or multiplied at later saves.
    SaveDataInLevel::DeleteCachedSaveData();
    SaveDataInLevel again;
    EXPECT_EQ(again.Serialized(), saved);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LevelStore, IdsAndStatesTheTextFormCannotHoldAreRefusedWithAnErrorLine) {
  SaveDataInLevel store;
  store.AddData("door", "Open");
  store.AddData("shelf:1", "Open");
  store.AddData("tab\tid", "Open");
  store.AddData("box", "Open:1");
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "SaveDataInLevel : data\"shelf:1\" contains \":\" or TAB, which the saved text cannot "
                          "hold; AddData refused.",
                          "SaveDataInLevel : data\"tab\tid\" contains \":\" or TAB, which the saved text cannot "
                          "hold; AddData refused.",
                          "SaveDataInLevel : state \"Open:1\" of data\"box\" contains \":\" or TAB, which the "
                          "saved text cannot hold; AddData refused.",
                      }));
  store.Save();
  EXPECT_EQ(prefs.GetString("0"), "door:Open");
  // The stored text still loads back whole.
  SaveDataInLevel::DeleteCachedSaveData();
  EXPECT_EQ(SaveDataInLevel().GetState("door"), "Open");
}

TEST_F(LevelStore, StateValuesOutsideTheDeclaredOnesAreRefusedAndTheRestIsSaved) {
  SaveDataInLevel store;
  store.AddData("door", StateEnum::Open);
  store.AddData("door", static_cast<StateEnum>(7));
  EXPECT_EQ(Errors(), std::vector<std::string>{"SaveDataInLevel : data\"door\": ToStringFromStateEnum : 7 is not a "
                                               "StateEnum value (invalid operation); AddData refused."});
  EXPECT_EQ(store.GetState("door"), "Open");  // the last good state is kept
  store.AddData("box", StateEnum::Locked);
  store.Save();
  EXPECT_EQ(prefs.GetString("0"), "door:Open\tbox:Locked");
}

TEST_F(LevelStore, StoredNumberOfNoStateCountsAsNoSavedStateAndASaveAfterItWorks) {
  prefs.SetString("0", "door:7\tbox:3");
  auto* door = AddProbe("door", StateEnum::Close);
  // A lenient reader falls back to its configured state.
  SaveDataInLevel store;
  EXPECT_EQ(TryParseStateEnum(store.GetState("door")), std::nullopt);
  EXPECT_EQ(TryParseStateEnum(store.GetState("box")), StateEnum::Unlocked);
  door->_state = TryParseStateEnum(store.GetState("door")).value_or(door->_state);
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(prefs.GetString("0"), "door:Close\tbox:3");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LevelStore, MapOfOneLevelIsNeverWrittenUnderAnotherLevelsKey) {
  // Level 1 is played and saved; the cache is not dropped on the way to level 2.
  Data::SetCurrentLevel(1);
  prefs.SetString("2", "lamp:Open");
  SaveDataInLevel level1;
  level1.AddData("door01", "Open");
  level1.Save();
  EXPECT_EQ(prefs.GetString("1"), "door01:Open");

  Data::SetCurrentLevel(2);
  SaveDataInLevel level2;
  EXPECT_EQ(level2.GetDataKey(), "2");
  EXPECT_EQ(SaveDataInLevel::CachedDataKey(), "2");
  // Level 2 sees its own state only.
  EXPECT_EQ(level2.GetState("door01"), std::nullopt);
  EXPECT_EQ(level2.GetState("lamp"), "Open");
  level2.AddData("box", "Close");
  level2.Save();
  EXPECT_EQ(prefs.GetString("2"), "lamp:Open\tbox:Close");
  EXPECT_EQ(prefs.GetString("1"), "door01:Open");

  // A handle kept from level 1 neither reads nor writes level 2's map.
  log->Clear();
  EXPECT_EQ(level1.GetState("lamp"), std::nullopt);
  level1.AddData("door01", "Close");
  level1.Save();
  EXPECT_EQ(prefs.GetString("1"), "door01:Open");
  EXPECT_EQ(level2.Serialized(), "lamp:Open\tbox:Close");
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "SaveDataInLevel : the loaded level state belongs to key \"2\", not to \"1\"; AddData of "
                          "data\"door01\" refused.",
                          "SaveDataInLevel : the loaded level state belongs to key \"2\", not to \"1\"; Save "
                          "refused.",
                      }));
}

// Changes made since the last save cycle belong to the level they were made in: a handle for the next level
// writes them under their own key before it loads its own.
TEST_F(LevelStore, HandleForAnotherLevelWritesTheCachedMapUnderItsOwnKeyFirst) {
  Data::SetCurrentLevel(1);
  SaveDataInLevel level1;
  level1.AddData("door01", "Open");
  level1.Save();
  level1.AddData("box", "Open");  // not saved yet
  prefs.SetString("2", "lamp:Open");

  Data::SetCurrentLevel(2);
  SaveDataInLevel level2;
  EXPECT_EQ(prefs.GetString("1"), "door01:Open\tbox:Open");
  EXPECT_EQ(level2.Serialized(), "lamp:Open") << "level 2 sees its own state only";
  EXPECT_EQ(prefs.GetString("2"), "lamp:Open");

  // Back to level 1: level 2's unsaved change is kept as well, and level 1 comes back whole.
  level2.AddData("box", "Close");
  Data::SetCurrentLevel(1);
  SaveDataInLevel again;
  EXPECT_EQ(prefs.GetString("2"), "lamp:Open\tbox:Close");
  EXPECT_EQ(again.GetState("box"), "Open");

  // A level that was never stored and holds nothing leaves no entry behind.
  Data::SetCurrentLevel(3);
  SaveDataInLevel level3;
  Data::SetCurrentLevel(4);
  SaveDataInLevel level4;
  EXPECT_FALSE(prefs.HasKey("3"));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LevelStore, WithoutAPreferenceStoreTheMapStartsEmptyAndSaveReportsIt) {
  engine.SetPrefs(nullptr);
  SaveDataInLevel store;
  store.AddData("door", "Open");
  store.Save();
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "SaveDataInLevel : no preference store; the level state of key \"0\" was not saved."});
  EXPECT_EQ(store.GetState("door"), "Open");
}

TEST(LevelStateMapOrder, RemovedPlacesAreReusedMostRecentFirst) {
  LevelStateMap map;
  for (const char* id : {"a", "b", "c", "d"}) map.Set(id, "x");
  EXPECT_TRUE(map.Remove("b"));
  EXPECT_TRUE(map.Remove("d"));
  EXPECT_FALSE(map.Remove("d"));
  map.Set("e", "y");  // takes d's place
  map.Set("f", "y");  // takes b's place
  std::string order;
  map.ForEach([&](const std::string& id, const std::string&) { order += id; });
  EXPECT_EQ(order, "afce");
  EXPECT_EQ(map.Size(), 4u);
  ASSERT_NE(map.Find("e"), nullptr);
  EXPECT_EQ(*map.Find("e"), "y");
  EXPECT_EQ(map.Find("b"), nullptr);
}

// Lookups take the entry after the last one found or set first: whatever the order of lookups, sets and removals
// (places freed and reused, the index grown and entries shifted back over removed ones), every lookup answers what
// a plain map holds. A few ids keep the index at its first size; many make it grow and its probe runs collide.
TEST(LevelStateMapOrder, LookupsInAnyOrderAnswerWhatThePlainMapHolds) {
  for (const int ids : {12, 400}) {
    SCOPED_TRACE(std::to_string(ids) + " ids");
    LevelStateMap map;
    std::map<std::string, std::string> expected;
    std::mt19937 random(17);
    auto id = [&] { return "door" + std::to_string(random() % ids); };
    for (int step = 0; step < 400 * ids; ++step) {
      const std::string key = step % 7 == 0 ? "door" + std::to_string(step / 7 % ids) : id();  // runs in order too
      switch (random() % 4) {
        case 0: {
          const std::string state = std::to_string(step);
          map.Set(key, state);
          expected[key] = state;
          break;
        }
        case 1:
          ASSERT_EQ(map.Remove(key), expected.erase(key) == 1) << key << " at step " << step;
          break;
        default: {
          const std::string* found = map.Find(key);
          auto it = expected.find(key);
          ASSERT_EQ(found != nullptr, it != expected.end()) << key << " at step " << step;
          if (found) {
            ASSERT_EQ(*found, it->second) << key << " at step " << step;
          }
        }
      }
    }
    EXPECT_EQ(map.Size(), expected.size());
    size_t enumerated = 0;
    map.ForEach([&](const std::string& k, const std::string& state) {
      ++enumerated;
      auto it = expected.find(k);
      ASSERT_NE(it, expected.end()) << k;
      EXPECT_EQ(state, it->second) << k;
    });
    EXPECT_EQ(enumerated, expected.size());
  }
}

}  // namespace
}  // namespace zr::test
