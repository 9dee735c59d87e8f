/*
 * Tests the save cycle: DataSave(false) raises EventAction::Save, lets the listeners put their
 * states into the shared level map, and then writes that map as one text under preference key "0".
 * SetUp places a DataSaveManager and a recording view tracker in the engine; the tests add probes,
 * trigger a save directly or through an application notification, and compare the stored text.
 * DataSave(true) takes the other branch, which erases that text and ends the level.
 */
#include <gtest/gtest.h>

#include "GameStateFixture.h"
#include "game_state/DataSaveManager.h"
#include "game_registry.h"
#include "platform/scene/Registry.h"

namespace zr::test {
namespace {

// Stands in for the view tracker: records its events and what the store held when each arrived.
class FakeViewTracker : public Component, public ISuspendEventSender {
 public:
  // Each entry joins the event with the text stored at that moment, so "suspend door:Open" proves
  // both the event and that the save came before it.
  std::vector<std::string> calls;
  MemoryPreferenceStore* prefs = nullptr;
  void SendSuspendGoEvent() override { calls.push_back("suspend " + prefs->GetString("0", "<absent>")); }
  void SendResumeFromSuspendEvent() override { calls.push_back("resume " + prefs->GetString("0", "<absent>")); }
  void SendEndEvent() override { calls.push_back("end " + prefs->GetString("0", "<absent>")); }
};

class SaveCycle : public GameStateTest {
 protected:
  // Belongs to the engine object made in SetUp, so it must not be used once that object is
  // destroyed.
  FakeViewTracker* tracker = nullptr;
  void SetUp() override {
    GameStateTest::SetUp();
    engine.CreateObject("DataSaveManager")->AddComponent<DataSaveManager>();
    tracker = engine.CreateObject("SlideImagePlayer")->AddComponent<FakeViewTracker>();
    tracker->prefs = &prefs;
  }
};

TEST_F(SaveCycle, RaisesSaveInSubscriptionOrderThenWritesTheMap) {
  std::vector<std::string> order;
  for (auto [id, state] : {std::pair{"door01", StateEnum::Open}, {"box", StateEnum::Close}, {"金庫", StateEnum::Locked}})
    AddProbe(id, state)->saveOrder = &order;
  // The write comes after every listener ran: a listener sees the old text.
  prefs.SetString("0", "old:Open");
  std::string seenDuringRaise;
  // Subscribed after the probes, so it runs last: even then the stored text is still the old one.
  EventAction::Save.Subscribe({nullptr, "peek"}, [&] { seenDuringRaise = prefs.GetString("0"); });

  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(order, (std::vector<std::string>{"door01", "box", "金庫"}));
  EXPECT_EQ(seenDuringRaise, "old:Open");
  // No probe answers for "old", yet it stays in front: the map is loaded from the stored text and
  // the probes' ids are appended behind it.
  EXPECT_EQ(prefs.GetString("0"), "old:Open\tdoor01:Open\tbox:Close\t金庫:Locked");
}

TEST_F(SaveCycle, DisabledAndDestroyedObjectsDoNotWrite) {
  AddProbe("door", StateEnum::Open);
  auto* off = AddProbe("drawer", StateEnum::Open);
  auto* inactive = AddProbe("shelf", StateEnum::Open, "Shelf");
  auto* gone = AddProbe("box", StateEnum::Open, "Box");
  off->SetEnabled(false);
  inactive->Owner()->SetActive(false);
  engine.Destroy(gone->Owner());  // gone at once, torn down at the frame's end
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(prefs.GetString("0"), "door:Open");
  // The frame's end tears the destroyed object down; the second save shows that this adds no entry
  // either.
  engine.Step(1.0 / 60);
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(prefs.GetString("0"), "door:Open");
}

TEST_F(SaveCycle, ApplicationNotificationsSaveBeforeTheViewTrackersEvents) {
  auto* door = AddProbe("door", StateEnum::Close);
  struct Step {
    const char* name;
    std::function<void(Engine&)> send;
    StateEnum stateBefore;
    const char* expectedCall;
    const char* stored;
  };
  // The rows build on each other, since the stored text carries over. "resume" sets Unlocked but
  // must leave door:Open, and "focus lost" then stores that Unlocked.
  const Step steps[] = {
      {"pause", [](Engine& e) { e.SendApplicationPause(true); }, StateEnum::Open, "suspend door:Open", "door:Open"},
      // Resuming and regaining focus do not save.
      {"resume", [](Engine& e) { e.SendApplicationPause(false); }, StateEnum::Unlocked, "resume door:Open",
       "door:Open"},
      {"focus lost", [](Engine& e) { e.SendApplicationFocus(false); }, StateEnum::Unlocked, "suspend door:Unlocked",
       "door:Unlocked"},
      {"focus back", [](Engine& e) { e.SendApplicationFocus(true); }, StateEnum::Locked, "resume door:Unlocked",
       "door:Unlocked"},
      {"quit", [](Engine& e) { e.SendApplicationQuit(); }, StateEnum::Locked, "end door:Locked", "door:Locked"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    door->_state = s.stateBefore;
    tracker->calls.clear();
    s.send(engine);
    EXPECT_EQ(tracker->calls, std::vector<std::string>{s.expectedCall});
    EXPECT_EQ(prefs.GetString("0", "<absent>"), s.stored);
  }
}

TEST_F(SaveCycle, PauseWithoutViewTrackerStillSaves) {
  engine.Destroy(tracker->Owner());
  AddProbe("door", StateEnum::Open);
  engine.SendApplicationPause(true);
  EXPECT_EQ(prefs.GetString("0", "<absent>"), "door:Open");
}

TEST_F(SaveCycle, EraseDeletesTheStoreEndsTheLevelAndDestroysTheInventories) {
  int destroyed = 0;
  GameStateSeams().destroyAllInventories = [&] { ++destroyed; };
  Data::SetCurrentLevelName("Room1");
  AddProbe("door", StateEnum::Open);
  EscapeEditorUtility::DataSave(false);
  // Without a stored text here, the later check that the key is gone would prove nothing.
  ASSERT_TRUE(prefs.HasKey("0"));
  int saves = 0;
  // Subscribed after the first save, so it counts raises caused by the erase alone.
  EventAction::Save.Subscribe({nullptr, "count"}, [&] { ++saves; });

  EscapeEditorUtility::DataSave(true);
  EXPECT_EQ(saves, 0);  // erasing raises no save
  EXPECT_FALSE(prefs.HasKey("0"));
  EXPECT_FALSE(SaveDataInLevel::HasCachedData());
  EXPECT_EQ(Data::LastEndedLevel(), "Room1");
  EXPECT_EQ(prefs.GetString("ZuraviRozorov_Data_LastEndedScene"), "Room1");
  EXPECT_EQ(destroyed, 1);
  // Objects created afterwards start from their configured states.
  EXPECT_EQ(SaveDataInLevel().GetState("door"), std::nullopt);
}

TEST_F(SaveCycle, DeleteCacheDatasDropsTheMapAndOnRequestThePlayerPositions) {
  int positionDrops = 0;
  GameStateSeams().dropPlayerPositionCache = [&] { ++positionDrops; };
  for (bool includePositions : {false, true}) {
    SCOPED_TRACE(includePositions);
    SaveDataInLevel store;
    store.AddData("door", "Open");  // not saved: lost with the cache
    EscapeEditorUtility::DeleteCacheDatas(includePositions);
    EXPECT_FALSE(SaveDataInLevel::HasCachedData());
    EXPECT_EQ(SaveDataInLevel().GetState("door"), std::nullopt);
  }
  // One drop for two passes: the pass with false left the positions alone.
  EXPECT_EQ(positionDrops, 1);
}

TEST_F(SaveCycle, ComponentIsRegisteredForScenes) {
  RegisterAllTypes();
  const TypeInfo* info = TypeRegistry::Instance().Find("DataSaveManager");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->kind, TypeKind::Component);
  auto made = TypeRegistry::Instance().CreateComponent("DataSaveManager");
  EXPECT_NE(dynamic_cast<DataSaveManager*>(made.get()), nullptr);
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

TEST_F(SaveCycle, SaveCycleStartedFromASaveListenerDoesNotRaiseAgain) {
  AddProbe("door", StateEnum::Open);
  int raises = 0;
  // For instance a listener that reports progress while saving (progress changes run the save cycle).
  EventAction::Save.Subscribe({nullptr, "nested"}, [&] {
    ++raises;
    // Without a guard this call would raise Save again, run this listener again and recurse
    // without end.
    EscapeEditorUtility::DataSave(false);
  });
  // Subscribed behind the nested listener, so "box" in the text shows that the outer raise goes on
  // after the nested call.
  AddProbe("box", StateEnum::Close);
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(raises, 1);
  EXPECT_EQ(prefs.GetString("0"), "door:Open\tbox:Close");
  // The guard is lifted afterwards.
  EscapeEditorUtility::DataSave(false);
  // A guard left set would give 1 here, and a nested raise more than 2.
  EXPECT_EQ(raises, 2);
}

}  // namespace
}  // namespace zr::test
