// Object passwords and order switches.
#include <gtest/gtest.h>

#include "passwords/ArrangedPasswords.h"
#include "PasswordWorld.h"

namespace zr::test {
namespace {

// An object key "key<i>" with three objects "key<i>o0..2" (the first shown at start).
std::string ObjectKey(int i) {
  std::string k = "key" + std::to_string(i);
  std::string children;
  for (int j = 0; j < 3; ++j)
    children += std::string(j ? "," : "") + R"({ "name": "O", "id": ")" + k + "o" + std::to_string(j) + R"(", "active": )" +
                (j == 0 ? "true" : "false") + " }";
  return R"({ "name": ")" + k + R"(", "id": ")" + k + R"(", "components": [ { "type": "ObjectKeyController",
      "_objects": [")" + "#" + k + "o0\", \"#" + k + "o1\", \"#" + k + R"(o2"] } ], "children": [ )" + children + " ] }";
}

std::string ObjectPassword(const std::string& answer, bool block) {
  return R"({ "name": "Password", "id": "password", "components": [ { "type": "ObjectPasswordController",
      "_openId": "chest", "_password": ")" + answer + R"(", "_objectKeyControllers": ["#key0", "#key1", "#key2"],
      "_blockInputAlreadyUnlocked": )" + (block ? "true" : "false") + R"( } ],
    "children": [ )" + ObjectKey(0) + "," + ObjectKey(1) + "," + ObjectKey(2) + " ] }";
}

class ObjectPasswordTest : public PasswordTest {
 protected:
  void TapKey(int i, int times = 1) {
    for (int t = 0; t < times; ++t) Get<ObjectKeyController>("key" + std::to_string(i))->OnClick();
  }
};

TEST_F(ObjectPasswordTest, AKeyCyclesThroughItsObjectsAndWraps) {
  LoadRecorded(SceneOf({ObjectPassword("999", false)}));
  Step(2);
  auto* key = Get<ObjectKeyController>("key0");
  std::vector<int> seen{key->GetNumbOfObject()};
  for (int t = 0; t < 3; ++t) {
    key->OnClick();
    seen.push_back(key->GetNumbOfObject());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_TRUE(Obj("key0o0")->ActiveSelf());
  EXPECT_FALSE(Obj("key0o1")->ActiveSelf());
  key->OnClick();
  EXPECT_TRUE(Obj("key0o1")->ActiveSelf());
  EXPECT_FALSE(Obj("key0o0")->ActiveSelf());
}

TEST_F(ObjectPasswordTest, OpensTheDelayAfterTheLastKeyReachesItsDigitAndBlocksTheKeys) {
  LoadRecorded(SceneOf({ObjectPassword("120", false), LockedDoor("door", "chest")}));
  Step(2);
  TapKey(0);  // 1 0 0
  StepSeconds(0.5);
  TapKey(1, 2);  // 1 2 0: right
  Step(Frames(0.3) - 2);
  EXPECT_TRUE(requests.empty());
  Step(2);
  ASSERT_EQ(requests, (std::vector<std::string>{"chest"}));
  EXPECT_EQ(DoorState("chest"), StateEnum::Open);
  EXPECT_TRUE(Get<ObjectKeyController>("key0")->IsBlocked()) << "the door's callback blocks every key";
  TapKey(2);
  EXPECT_EQ(Get<ObjectKeyController>("key2")->GetNumbOfObject(), 0);
}

TEST_F(ObjectPasswordTest, AWrongTapInsideTheDelayCancelsTheOpening) {
  LoadRecorded(SceneOf({ObjectPassword("100", false), LockedDoor("door", "chest")}));
  Step(2);
  TapKey(0);
  Step(5);
  TapKey(2);
  StepSeconds(1);
  EXPECT_TRUE(requests.empty());
}

// Enabling the password again builds a new checker and checks the arrangement at once: once solved, that must not
// make a second request (it would shut the door again).
TEST_F(ObjectPasswordTest, EnablingASolvedPasswordAgainMakesNoSecondRequest) {
  LoadRecorded(SceneOf({ObjectPassword("100", false), LockedDoor("door", "chest")}));
  Step(2);
  TapKey(0);
  StepSeconds(0.5);
  ASSERT_EQ(requests.size(), 1u);
  Obj("password")->SetActive(false);
  Step();
  Obj("password")->SetActive(true);
  StepSeconds(1);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(DoorState("chest"), StateEnum::Open);
}

TEST_F(ObjectPasswordTest, ADoorSavedOpenBlocksTheKeysOnlyWhenAsked) {
  for (bool block : {true, false}) {
    SCOPED_TRACE(block ? "blocking" : "not blocking");
    world.prefs.SetString("0", "chest:Open");
    Restart(SceneOf({ObjectPassword("100", block), LockedDoor("door", "chest")}));
    RecordRequests();
    Step(2);
    EXPECT_EQ(Get<ObjectKeyController>("key0")->IsBlocked(), block);
    TapKey(0);
    StepSeconds(1);
    EXPECT_EQ(requests.size(), block ? 0u : 1u);
  }
}

// ---------------------------------------------------------------- order switches

std::string Switches(bool changeImage, const std::string& answer) {
  std::string list, objects;
  for (int i = 0; i < 3; ++i) {
    std::string id = "sw" + std::to_string(i);
    list += std::string(i ? ", " : "") + "\"#" + id + "\"";
    objects += std::string(",") + R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "rect": {}, "components": [
        { "type": "Image" }, { "type": "Button" }, { "type": ")" +
               (changeImage ? "OrderSwitchButton_changeImage" : "OrderSwitchButton") + R"(" } ] })";
  }
  std::string type = changeImage ? "ImageOrderSwitchController_ChangeImage" : "ImageOrderSwitchController";
  std::string lists = changeImage ? R"("switches": [], "changeImageSwitches": [)" + list + "]" : R"("switches": [)" + list + "]";
  return R"({ "name": "Order", "id": "order", "components": [ { "type": ")" + type + R"(", "_openId": "vault",
      "switchOrderAnswer": )" + answer + ", " + lists + R"( } ] })" + objects;
}

TEST_F(PasswordTest, OrderSwitchesOpenWhenTheLatestPressesEqualTheAnswer) {
  struct Case {
    std::vector<int> presses;  // switch numbers from 1
    size_t requestsAfter;
  };
  const Case cases[] = {
      {{1, 2, 1, 3}, 1},
      {{2, 1, 1, 3}, 0},
      {{2, 1, 1, 3, 2, 1, 3}, 1},
      {{2, 1}, 0},
      {{3, 2, 1, 3, 2, 1, 3}, 1},
  };
  for (bool changeImage : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (changeImage ? "changing image, " : "") << ::testing::PrintToString(c.presses));
      world.prefs.DeleteKey("0");
      Restart(SceneOf({Switches(changeImage, "[2, 1, 3]"), LockedDoor("door", "vault")}));
      RecordRequests();
      Step(2);
      for (int p : c.presses) Press("sw" + std::to_string(p - 1));
      Step(2);
      EXPECT_EQ(requests.size(), c.requestsAfter);
      if (c.requestsAfter) {
        EXPECT_EQ(DoorState("vault"), StateEnum::Open);
        // More presses after the door opened never ask again.
        for (int p : {2, 1, 3}) Press("sw" + std::to_string(p - 1));
        Step(2);
        EXPECT_EQ(requests.size(), 1u);
      }
    }
}

TEST_F(PasswordTest, ASwitchShrinksWhilePressed) {
  Load(SceneOf({Switches(false, "[1]")}));
  Step(2);
  auto* sw = Get<OrderSwitchButton>("sw0");
  PointerEventData data;
  sw->OnPointerDown(data);
  EXPECT_FLOAT_EQ(Obj("sw0")->GetTransform().LocalScale().x, 0.9f);
  sw->OnPointerUp(data);
  EXPECT_FLOAT_EQ(Obj("sw0")->GetTransform().LocalScale().x, 1.0f);
}

}  // namespace
}  // namespace zr::test
