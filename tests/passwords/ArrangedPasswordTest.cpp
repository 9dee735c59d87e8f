// Object passwords and order switches.
#include <gtest/gtest.h>

#include "gimmicks/TapPuzzles.h"
#include "passwords/ArrangedPasswords.h"
#include "passwords/PicturePasswords.h"
#include "PasswordWorld.h"

namespace zr::test {
namespace {

// An object key "key<i>" with three objects "key<i>o0..2" (the first shown at start).
std::string ObjectKey(int i) {
  // Object j of key i gets the id key<i>o<j>, so the last object of key 1 is "key1o2". The
  // `_objects` list names the same ids with a leading "#", so both must be built from one prefix.
  // Just object 0 starts active, which matches a key standing at 0.
  std::string k = "key" + std::to_string(i);
  std::string children;
  for (int j = 0; j < 3; ++j)
    children += std::string(j ? "," : "") + R"({ "name": "O", "id": ")" + k + "o" + std::to_string(j) + R"(", "active": )" +
                (j == 0 ? "true" : "false") + " }";
  return R"({ "name": ")" + k + R"(", "id": ")" + k + R"(", "components": [ { "type": "ObjectKeyController",
      "_objects": [")" + "#" + k + "o0\", \"#" + k + "o1\", \"#" + k + R"(o2"] } ], "children": [ )" + children + " ] }";
}

// The answer holds one digit for each key, from key0 to key2: "120" wants key0 at its object 1,
// key1 at 2 and key2 left at 0. `block` decides whether a door already saved open blocks the keys
// from the start.
std::string ObjectPassword(const std::string& answer, bool block) {
  return R"({ "name": "Password", "id": "password", "components": [ { "type": "ObjectPasswordController",
      "_openId": "chest", "_password": ")" + answer + R"(", "_objectKeyControllers": ["#key0", "#key1", "#key2"],
      "_blockInputAlreadyUnlocked": )" + (block ? "true" : "false") + R"( } ],
    "children": [ )" + ObjectKey(0) + "," + ObjectKey(1) + "," + ObjectKey(2) + " ] }";
}

class ObjectPasswordTest : public PasswordTest {
 protected:
  void TapKey(int i, int times = 1) {
    // Calls OnClick on the component itself and not through a button, so a blocked key has to
    // refuse the tap on its own.
    for (int t = 0; t < times; ++t) Get<ObjectKeyController>("key" + std::to_string(i))->OnClick();
  }
};

TEST_F(ObjectPasswordTest, AKeyCyclesThroughItsObjectsAndWraps) {
  // A key has objects 0 to 2, so "999" can't be reached and no opening interferes with the
  // cycling.
  LoadRecorded(SceneOf({ObjectPassword("999", false)}));
  Step(2);
  auto* key = Get<ObjectKeyController>("key0");
  // The start position is recorded too, so three taps give four entries, and the last one shows
  // the wrap from 2 back to 0.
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
  // Half a second is longer than the 0.3 s opening delay, so a request wrongly made for 1 0 0
  // would show up in the check below.
  StepSeconds(0.5);
  TapKey(1, 2);  // 1 2 0: right
  // Stops just short of the delay, and the two further frames below carry the test past it.
  // Together they pin the opening to 0.3 s after the last tap, within a couple of frames.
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
  // This tap already gives the answer 1 0 0 and starts the delay. Five frames later key 2 turns
  // the arrangement into 1 0 1, and the full second that follows would reveal an opening that was
  // not cancelled.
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
  // The keys still stand at 1 0 0 through the switch off and on, so the check made on enabling
  // finds the right arrangement again. Waiting a second then covers the delay a repeated request
  // would need.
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
    // The saved text has the form id:state and must be stored before Restart, since the new scene
    // takes the door's state from it.
    world.prefs.SetString("0", "chest:Open");
    Restart(SceneOf({ObjectPassword("100", block), LockedDoor("door", "chest")}));
    // Recording starts after the scene is built but before its first Step, so a request made
    // during start-up would be counted as well.
    RecordRequests();
    Step(2);
    EXPECT_EQ(Get<ObjectKeyController>("key0")->IsBlocked(), block);
    TapKey(0);
    StepSeconds(1);
    // Without blocking, the tap completes 1 0 0 and the request goes out although the door is
    // already open; the password does not hold it back by itself.
    EXPECT_EQ(requests.size(), block ? 0u : 1u);
  }
}

// ---------------------------------------------------------------- order switches

std::string Switches(bool changeImage, const std::string& answer, bool block = false) {
  // The result is four sibling objects and not one: the controller, followed by three switches
  // whose text starts with a comma. It can therefore stand in an object list but not as a single
  // value. Ids count from 0 while the answer counts from 1, so switch 2 in "[2, 1, 3]" is sw1.
  std::string list, objects;
  for (int i = 0; i < 3; ++i) {
    std::string id = "sw" + std::to_string(i);
    list += std::string(i ? ", " : "") + "\"#" + id + "\"";
    objects += std::string(",") + R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "rect": {}, "components": [
        { "type": "Image" }, { "type": "Button" }, { "type": ")" +
               (changeImage ? "OrderSwitchButton_changeImage" : "OrderSwitchButton") + R"(" } ] })";
  }
  std::string type = changeImage ? "ImageOrderSwitchController_ChangeImage" : "ImageOrderSwitchController";
  // The image-changing controller takes its switches from `changeImageSwitches`, and its plain
  // list is left empty.
  std::string lists = changeImage ? R"("switches": [], "changeImageSwitches": [)" + list + "]" : R"("switches": [)" + list + "]";
  return R"({ "name": "Order", "id": "order", "components": [ { "type": ")" + type + R"(", "_openId": "vault",
      "_blockInputAlreadyUnlocked": )" + (block ? "true" : "false") + R"(, "switchOrderAnswer": )" + answer + ", " + lists +
         R"( } ] })" + objects;
}

TEST_F(PasswordTest, OrderSwitchesOpenWhenTheLatestPressesEqualTheAnswer) {
  struct Case {
    std::vector<int> presses;  // switch numbers from 1
    size_t requestsAfter;
  };
  // Only the latest three presses are compared with 2 1 3. In 1 2 1 3 the leading 1 drops out and
  // the door opens; 2 1 1 3 ends in 1 1 3 and fails, but three more right presses repair it. The
  // last case completes the answer at its fourth press and again at its seventh, yet makes one
  // request.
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
      // An earlier pass may have left the vault saved as open, which would keep this one from
      // making a request.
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

// A door saved open is never asked again: the plain kind blocks its switches when asked to; the image-changing
// variant, which has no such setting, still makes no request.
TEST_F(PasswordTest, OrderSwitchesOfADoorSavedOpenNeverAskIt) {
  for (bool changeImage : {false, true}) {
    SCOPED_TRACE(changeImage ? "changing image" : "plain");
    world.prefs.SetString("0", "vault:Open");
    // With the answer [1] a single press of sw0 is the whole answer, so the absence of a request
    // has to come from the saved door and not from a wrong order.
    Restart(SceneOf({Switches(changeImage, "[1]", true), LockedDoor("door", "vault")}));
    RecordRequests();
    Step(2);
    // Both kinds are found under OrderSwitchButton, but just the plain kind is blocked, although
    // `block` is true in both scenes.
    EXPECT_EQ(Get<OrderSwitchButton>("sw0")->IsBlocked(), !changeImage);
    Press("sw0");
    Step(2);
    EXPECT_TRUE(requests.empty());
  }
}

TEST_F(PasswordTest, ASwitchShrinksWhilePressed) {
  Load(SceneOf({Switches(false, "[1]")}));
  Step(2);
  auto* sw = Get<OrderSwitchButton>("sw0");
  // The pointer handlers are called directly with default event data, so the change of size is
  // tested without a click or an answer check.
  PointerEventData data;
  sw->OnPointerDown(data);
  EXPECT_FLOAT_EQ(Obj("sw0")->GetTransform().LocalScale().x, 0.9f);
  sw->OnPointerUp(data);
  EXPECT_FLOAT_EQ(Obj("sw0")->GetTransform().LocalScale().x, 1.0f);
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

// ---------------------------------------------------------------- picture icons

// Icons "icon0..2", each paging three pictures (looping); answer `answer`; with or without an OK button.
std::string Icons(const std::string& answer, bool okButton) {
  // The icons come after the OK and Close buttons inside the panel, which is why their text starts
  // with a comma. There are three of them however long `answer` is, and the count test relies on
  // that. Leaving `_okButton` out makes the controller check at every page turn instead.
  std::string icons, list;
  for (int i = 0; i < 3; ++i) {
    std::string id = "icon" + std::to_string(i);
    list += std::string(i ? ", " : "") + "\"#" + id + "\"";
    icons += std::string(",") + R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "rect": {}, "components": [
        { "type": "Image" }, { "type": "Button", "onClick": [ { "target": "#)" + id + R"(", "component": "IconKeyController",
          "method": "ChangeNextSprite" } ] }, { "type": "IconKeyController", "_isLoop": true,
          "_sprites": ["images/a.svg", "images/b.svg", "images/c.svg"] } ] })";
  }
  return R"({ "name": "Pictures", "id": "pictures", "rect": {}, "components": [ { "type": "ImagePasswordController",
      "_openItemId": "chest", "_password": ")" + answer + R"(", "_iconKeyControllers": [)" + list + R"(],
      "_panel": "#picturePanel", )" + (okButton ? R"("_okButton": "#ok", )" : "") + R"("_closeButton": "#close",
      "_pauseWhenOpen": 0.5 } ],
    "children": [ { "name": "Panel", "id": "picturePanel", "active": false, "rect": {}, "children": [
      { "name": "OK", "id": "ok", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] },
      { "name": "Close", "id": "close", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] } )" +
         icons + " ] } ] }";
}

class PicturePasswordTest : public PasswordTest {
 protected:
  // The icons name their pictures by path, so sprites under exactly these paths are put into the
  // asset store before a test loads its scene.
  PicturePasswordTest() {
    for (const char* name : {"a", "b", "c"}) {
      auto sprite = std::make_shared<Sprite>();
      sprite->path = std::string("images/") + name + ".svg";
      assets.Put(typeid(Sprite), sprite->path, sprite);
    }
  }
  void Page(int icon, int times) {
    for (int t = 0; t < times; ++t) Press("icon" + std::to_string(icon));
  }
};

TEST_F(PicturePasswordTest, ThePanelShowsForItsDoorAndTheRightPicturesOpenItAfterTheWaitAndPause) {
  for (bool okButton : {true, false}) {
    SCOPED_TRACE(okButton ? "OK button" : "checked on every page turn");
    world.prefs.DeleteKey("0");
    std::vector<bool> locks;
    // Records each change of the tap lock in order, so the test can tell one lock and one release
    // from a lock that is repeated or left on.
    PasswordSeams().setTapLock = [&](bool lock) { locks.push_back(lock); };
    Restart(SceneOf({Icons("120", okButton), LockedDoor("door", "chest")}));
    RecordRequests();
    Step(2);
    // The id contains "chest" but is not equal to it, so a partial match would wrongly open the
    // panel.
    EventAction::ShowPasswordPanel("1chest");  // another door's id
    EXPECT_FALSE(Active("picturePanel"));
    Door("door")->OnClick();
    ASSERT_TRUE(Active("picturePanel"));
    Step();
    // With three looping pictures, four presses lead through 1, 2 and 0 to 1. Icon 2 is not
    // touched, because its starting picture 0 already is the third digit.
    Page(0, 4);  // 1 after wrapping round
    Page(1, 2);
    if (okButton) {
      StepSeconds(1);
      EXPECT_TRUE(requests.empty()) << "nothing is checked before OK";
      Press("ok");
    }
    // The 0.8 s consist of a 0.3 s wait and the 0.5 s `_pauseWhenOpen` of the scene. Without an OK
    // button, they run from the last page turn.
    Step(Frames(0.8) - 2);
    EXPECT_TRUE(requests.empty());
    Step(3);
    EXPECT_EQ(requests, (std::vector<std::string>{"chest"}));
    EXPECT_EQ(DoorState("chest"), StateEnum::Open);
    EXPECT_FALSE(Active("picturePanel"));
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));
    // Answering again asks nothing more.
    if (okButton) Press("ok");
    StepSeconds(1);
    EXPECT_EQ(requests.size(), 1u);
  }
}

TEST_F(PicturePasswordTest, AnIconCountOtherThanTheAnswerLengthIsReported) {
  ScopedLogCapture log;
  // Three icons meet an answer of two digits. The capture is set up before loading so that it sees
  // the report whenever it is made.
  Load(SceneOf({Icons("12", true)}));
  Step(2);
  EXPECT_TRUE(log->Contains(LogLevel::Error,
                            "Error:PicturesのIconKeyControllersがpasswordの文字数と一致していません IconKeyControllers:3 password:2"));
}

// ---------------------------------------------------------------- swapped pieces

// Places "place0..2" holding pieces with keys A, B, C; answer `answer`.
std::string Swaps(const std::string& answer, bool block = false, bool uniqueId = true) {
  // Place i starts with the i-th piece as its child, at x = 200 * i. The answer is read from the
  // pieces in order of their places, so a fresh scene reads "ABC". Without `uniqueId` the
  // component is left out and the save id has to come from the scene path.
  std::string places, pieces;
  const char* keys[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    std::string p = "place" + std::to_string(i), k = std::string("piece") + keys[i];
    places += std::string(i ? ", " : "") + "\"#" + p + "\"";
    pieces += std::string(i ? ", " : "") + "\"#" + k + "\"";
  }
  std::string children;
  for (int i = 0; i < 3; ++i) {
    std::string p = "place" + std::to_string(i), k = std::string("piece") + keys[i];
    children += std::string(i ? "," : "") + R"({ "name": ")" + p + R"(", "id": ")" + p + R"(", "rect": { "position": [)" +
                std::to_string(200 * i) + R"(, 0] }, "children": [ { "name": ")" + k + R"(", "id": ")" + k + R"(", "rect": {},
                  "components": [ { "type": "Image" }, { "type": "Button" }, { "type": "TapSwapButton", "_key": ")" + keys[i] +
                R"(", "_scaleSelected": 1.2, "_offset": [0, 20] } ] } ] })";
  }
  return R"({ "name": "Swap", "id": "swap", "rect": {}, "components": [ )" +
         std::string(uniqueId ? R"({ "type": "UniqueId", "uniqueId": "letters" }, )" : "") + R"({ "type": "SwapObjectPasswordController",
      "_openId": "crate", "_answer": ")" + answer + R"(", "_positions": [)" + places + R"(], "_objects": [)" + pieces + R"(],
      "_blockInputAlreadyUnlocked": )" + (block ? "true" : "false") + R"( } ], "children": [ )" + children + " ] }";
}

class SwapPasswordTest : public PasswordTest {
 protected:
  void TapPiece(const char* key) { Press(std::string("piece") + key); }
  // Looks the controller up at every call, because Restart builds the scene again and a pointer
  // kept from before would refer to the old one.
  SwapObjectPasswordController* Swap() { return Get<SwapObjectPasswordController>("swap"); }
};

TEST_F(SwapPasswordTest, TwoSwapsIntoTheRotatedOrderSolveItAndEachSwapIsChecked) {
  LoadRecorded(SceneOf({Swaps("CAB"), LockedDoor("door", "crate")}));
  Step(2);
  EXPECT_EQ(Swap()->CurrentAnswer(), "ABC");
  TapPiece("A");
  EXPECT_FLOAT_EQ(Obj("pieceA")->GetTransform().LocalScale().x, 1.2f) << "the selected piece is lifted";
  TapPiece("C");  // places 0 and 2: C B A
  EXPECT_EQ(Swap()->CurrentAnswer(), "CBA");
  // A swap moves the pieces to each other's parent, so the order is held by the object tree and
  // not just by positions on screen.
  EXPECT_EQ(Obj("pieceC")->Parent(), Obj("place0"));
  EXPECT_FLOAT_EQ(Obj("pieceA")->GetTransform().LocalScale().x, 1.0f);
  // The wait outlasts the 0.3 s delay, so it shows that the halfway order CBA was checked and
  // refused.
  StepSeconds(0.5);
  EXPECT_TRUE(requests.empty());
  TapPiece("B");
  TapPiece("A");  // places 1 and 2: C A B
  EXPECT_EQ(Swap()->CurrentAnswer(), "CAB");
  Step(Frames(0.3) - 2);
  EXPECT_TRUE(requests.empty());
  Step(2);
  EXPECT_EQ(requests, (std::vector<std::string>{"crate"}));
  EXPECT_EQ(DoorState("crate"), StateEnum::Open);
  EXPECT_EQ(Swap()->State(), StateEnum::Open);
  // Solved, the pieces take no taps; the solved state is stored under the object's stable id.
  TapPiece("A");
  EXPECT_EQ(Swap()->Selected(), nullptr);
  EXPECT_EQ(Swap()->SaveId(), "1letters");
  EXPECT_EQ(Stored("1letters"), std::optional<std::string>("Open"));
}

TEST_F(SwapPasswordTest, TappingTheSamePieceTwiceDeselectsItWithoutASwap) {
  // "ACB" differs from the starting order, so the puzzle is unsolved and its pieces still accept
  // taps.
  LoadRecorded(SceneOf({Swaps("ACB")}));
  Step(2);
  TapPiece("B");
  TapPiece("B");
  EXPECT_EQ(Swap()->Selected(), nullptr);
  EXPECT_EQ(Swap()->CurrentAnswer(), "ABC");
  EXPECT_FLOAT_EQ(Obj("pieceB")->GetTransform().LocalScale().x, 1.0f);
}

TEST_F(SwapPasswordTest, TheStoredIdIsTheSameInEveryRunAndARestoredSolveAsksNoMore) {
  for (bool uniqueId : {true, false}) {
    SCOPED_TRACE(uniqueId ? "UniqueId" : "scene path");
    world.prefs.DeleteKey("0");
    Restart(SceneOf({Swaps("CAB", false, uniqueId), LockedDoor("door", "crate")}));
    Step(2);
    std::string first = Swap()->SaveId();
    // A root object's scene path is just its name, which gives "1Swap"; with the component, its
    // text takes that place.
    EXPECT_EQ(first, uniqueId ? "1letters" : "1Swap");
    // Swapping A with C gives CBA, then B with A gives CAB, the answer.
    TapPiece("A");
    TapPiece("C");
    TapPiece("B");
    TapPiece("A");
    StepSeconds(1);
    // The second run can learn of the solve from stored data alone, so the level data is written
    // out before the scene is rebuilt.
    EscapeEditorUtility::DataSave(false);
    Restart(SceneOf({Swaps("CAB", false, uniqueId), LockedDoor("door", "crate")}));
    RecordRequests();
    Step(2);
    EXPECT_EQ(Swap()->SaveId(), first);
    EXPECT_EQ(Swap()->State(), StateEnum::Open);
    TapPiece("A");
    EXPECT_EQ(Swap()->Selected(), nullptr) << "a restored solve ignores taps";
    StepSeconds(1);
    EXPECT_TRUE(requests.empty());
  }
}

TEST_F(SwapPasswordTest, ADoorSavedOpenBlocksThePiecesWhenAsked) {
  // This is the door's entry and not the puzzle's own "1letters", and the pieces still read ABC.
  // The block therefore comes from the door's saved state and not from a restored solve.
  world.prefs.SetString("0", "crate:Open");
  Restart(SceneOf({Swaps("CAB", true), LockedDoor("door", "crate")}));
  Step(2);
  EXPECT_TRUE(Get<TapSwapButton>("pieceA")->IsBlocked());
}

}  // namespace
}  // namespace zr::test
