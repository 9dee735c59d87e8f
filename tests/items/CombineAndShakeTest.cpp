// Combining two held items into a third, and shaking an item into another.
#include "items/ItemWorld.h"

namespace zr::test {
namespace {

using Ids = std::vector<std::string>;

// Two torn halves (their model children carry the combining component) and the whole note they make, which
// waits switched off.
std::vector<std::string> NoteHalves(const std::string& rightFields = "", const std::string& leftTarget = "note") {
  auto half = [](const std::string& id, const std::string& target, const std::string& fields) {
    return ImageItem(id, R"("_targetObjectId": ")" + target + "\"" + (fields.empty() ? "" : ", " + fields),
                     R"({ "name": "Model", "id": ")" + id + R"(Model", "tag": "ItemModel",
                          "components": [ { "type": "CombineObjectController", "_itemFirst": "#)" + id +
                         R"(", "_itemSecond": "#whole", "_progressId": 3 } ] })");
  };
  return {half("left", leftTarget, ""), half("right", "note", rightFields),
          ImageItem("whole", R"("_detailImages": ["images/whole.svg"], "_progressId": 4)")};
}

TEST_F(ItemTest, TwoHalvesWithTheSameTargetCombineIntoAWholeThatIsSavedAndShown) {
  ProgressRecorder* progress = InstallProgress();
  LoadLevel(NoteHalves());
  EXPECT_FALSE(Obj("whole")->ActiveSelf());
  TakeItem("left");
  // A combinable item opens its view at once, its combining action in force.
  EXPECT_TRUE(PictureShown());
  EXPECT_NE(dynamic_cast<CombineInventoryAction*>(Bar()->ActionInForce()), nullptr);
  Tap("close");
  TakeItem("right");
  TapSlot("left");
  Tap("backdrop");
  EXPECT_EQ(Held(), Ids{"whole"});
  EXPECT_EQ(State("left"), "Unlocked");
  EXPECT_EQ(State("right"), "Unlocked");
  EXPECT_EQ(State("whole"), "Open");
  EXPECT_EQ(Shown(), "whole");
  EXPECT_EQ(progress->unlocked.back(), 4);
  Reload();
  EXPECT_EQ(Held(), Ids{"whole"});
  EXPECT_FALSE(Obj("left")->ActiveInHierarchy());
  EXPECT_FALSE(Obj("right")->ActiveInHierarchy());
}

TEST_F(ItemTest, TappingTheViewWithoutAFittingPartnerOnlyTurnsItsPage) {
  struct Case {
    const char* name;
    std::string leftTarget;
    bool selectShownItem;
  };
  for (const Case& c : {Case{"shown item itself selected", "note", true}, Case{"targets differ", "other", false}}) {
    SCOPED_TRACE(c.name);
    SaveDataInLevel::DeleteCachedSaveData();
    engine.Scenes().UnloadAll();
    world.prefs.DeleteKey("0");
    SaveDataInLevel::DeleteCachedSaveData();
    ResetItems();
    LoadLevel(NoteHalves("", c.leftTarget));
    TakeItem("left");
    Tap("close");
    TakeItem("right");  // its view and combining action are in force
    TapSlot(c.selectShownItem ? "right" : "left");
    if (c.selectShownItem) Tap("close");
    if (c.selectShownItem) TapSlot("right");  // second tap: the view again
    Tap("backdrop");
    StepSeconds(0.3);
    EXPECT_EQ(Held(), (Ids{"left", "right"}));
    EXPECT_NE(State("whole"), "Open");
    EXPECT_EQ(State("left"), "Open");
    EXPECT_FALSE(PictureShown());  // one picture: the page turn closed it
    engine.Scenes().UnloadAll();
  }
}

TEST_F(ItemTest, AHalfThatIsNotConsumedStaysInTheBarYetIsSavedUsedUp) {
  LoadLevel(NoteHalves(R"("_isConsumable": false)"));
  TakeItem("left");
  Tap("close");
  TakeItem("right");
  TapSlot("left");
  Tap("backdrop");
  EXPECT_EQ(Held(), (Ids{"right", "whole"}));
  EXPECT_EQ(State("right"), "Unlocked");
  Reload();
  EXPECT_EQ(Held(), Ids{"whole"});
}

// A jar whose model carries the shaking component; shaken, it gives the coin.
std::vector<std::string> Jar(int shakeCount) {
  return {ImageItem("jar", R"("_targetObjectId": "none")",
                    R"({ "name": "Model", "id": "jarModel", "tag": "ItemModel",
                         "components": [ { "type": "ShakeObjectController", "_id": "jarShake", "_originalObj": "#jarModel",
                                           "_shakeAfterObj": "#coin", "_shakeCount": )" +
                        std::to_string(shakeCount) + R"(, "_progressId": 5,
                                           "_shakeAfterImages": ["images/coin.svg"] } ] })"),
          ImageItem("coin", R"("_targetObjectId": "machine", "_detailImages": ["images/coin.svg"])")};
}

void Shake(Engine& engine, int reversals, const std::function<void()>& step) {
  auto& input = engine.Service<InputQueue>();
  for (int i = 0; i < reversals; ++i) {
    input.SetAcceleration({i % 2 == 0 ? 2.f : -2.f, 0, 0});
    step();
  }
  input.SetAcceleration({0, 0, -1});
}

TEST_F(ItemTest, AShakeLimitNeedsOneReversalMoreThanItsCount) {
  for (int limit : {0, 1}) {
    SCOPED_TRACE(limit);
    SaveDataInLevel::DeleteCachedSaveData();
    engine.Scenes().UnloadAll();
    world.prefs.DeleteKey("0");
    SaveDataInLevel::DeleteCachedSaveData();
    ResetItems();
    LoadLevel(Jar(limit));
    TakeItem("jar");
    Tap("picture");
    TapSlot("jar");
    TapSlot("jar");  // the view, the shaking action in force
    ASSERT_NE(Bar()->ActionInForce(), nullptr);
    // The first frame compares with rest and counts one reversal (rest points down, the shake sideways: no
    // reversal); then each alternation is one.
    Shake(engine, limit + 1, [&] { Step(); });
    EXPECT_EQ(Held(), Ids{"jar"});
    Shake(engine, 2, [&] { Step(); });
    Step();
    EXPECT_EQ(Held(), Ids{"coin"});
    engine.Scenes().UnloadAll();
  }
}

TEST_F(ItemTest, AShakenJarGivesItsCoinOnceAndTheCoinIsStillHeldAfterAReload) {
  ProgressRecorder* progress = InstallProgress();
  LoadLevel(Jar(1));
  TakeItem("jar");
  Tap("picture");
  TapSlot("jar");
  TapSlot("jar");
  Shake(engine, 6, [&] { Step(); });
  Step();
  EXPECT_EQ(Held(), Ids{"coin"});
  EXPECT_EQ(State("jar"), "Unlocked");
  EXPECT_EQ(State("coin"), "Open");
  EXPECT_NE(std::find(progress->unlocked.begin(), progress->unlocked.end(), 5), progress->unlocked.end());
  EXPECT_NE(dynamic_cast<DefaultInventoryAction*>(Bar()->ActionInForce()), nullptr);
  EXPECT_EQ(Obj("detail")->GetComponent<AccelerationDetecter>(), nullptr);
  // Shaking again gives nothing more.
  Shake(engine, 6, [&] { Step(); });
  EXPECT_EQ(Held(), Ids{"coin"});
  Reload();
  EXPECT_EQ(Held(), Ids{"coin"});
  EXPECT_FALSE(Obj("jar")->ActiveInHierarchy());
}

}  // namespace
}  // namespace zr::test
