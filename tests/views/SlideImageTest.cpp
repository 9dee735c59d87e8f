// Picture stories: timing, fades, sounds, the end tap event, the movement lock and the buttons around them.
#include "gimmicks/TapEvent.h"
#include "views/ViewWorld.h"

namespace zr::test {
namespace {

// A JSON picture that stays one second by default. The extra fields come after that default, so a
// test can repeat the key: the one-picture test passes "_nextImageTime": 2 and depends on the
// later value winning.
std::string Picture(const std::string& name, const std::string& fields = "") {
  return R"({ "_sprite": "images/)" + name + R"(.png", "_nextImageTime": 1)" + (fields.empty() ? "" : ", " + fields) +
         " }";
}

// A story started by a door module of "#hatch", with an end tap event "#storyEnd" hidden at start.
std::string StoryRoom(const std::string& pictures, const std::string& dataFields = "") {
  // The text starts with a comma because it continues the object list of the room. The end event
  // carries a TestModule labelled "end", through which the journal shows that the event ran.
  const std::string objects = R"(,
    { "name": "StoryEnd", "id": "storyEnd", "components": [
        { "type": "TapEvent", "_isSaveCurrentState": false }, { "type": "TestModule", "label": "end" } ] },
    { "name": "Hatch", "id": "hatch", "components": [
        { "type": "DoorController", "Id": "hatch", "_doorState": "Locked", "Time": 0.1 },
        { "type": "DoorController_SlideImage", "_slideData": { "$type": "SlideImageData", "_slide": [)" +
                              pictures + R"(], "_onEndSlideTapEvent": "#storyEnd")" +
                              (dataFields.empty() ? "" : ", " + dataFields) + " } } ] }";
  return RoomScene(Walls(4, ""), objects);
}

class StoryTest : public ViewTest {
 protected:
  SlideImage* Player() { return Get<SlideImage>("story"); }
  Image* Shown() { return Get<Image>("storyImage"); }
  // Asks for ActiveInHierarchy, so a picture under an inactive parent also counts as hidden.
  // "blank" means the image is on but has no sprite; otherwise the answer is the sprite's name
  // without folder or extension, "p1" for images/p1.png.
  std::string Showing() {
    Image* image = Shown();
    if (!image->Owner()->ActiveInHierarchy()) return "hidden";
    return image->GetSprite() ? image->GetSprite()->name : "blank";
  }
  // The two frames let the scene start before the door opens, as the door module hides the end
  // event then. Nothing is stepped after UnLock, so checks straight after Start see the story's
  // first moment.
  void Start() {
    Step(2);
    Door("hatch")->UnLock();
  }
};

TEST_F(StoryTest, PicturesFollowEachOtherWithWaitsFadesAndSoundsThenTheEndEventRunsAndMovementUnlocks) {
  Load(StoryRoom(Picture("p1", R"("_changeSE": "sounds/chime.ogg", "_volumeSE": 0.5)") + ", " +
                 Picture("p2", R"("_startTime": 2)") + ", " +
                 Picture("p3", R"("_isFadeIn": true, "_fadeinTime": 0.5)")));
  Step(2);
  EXPECT_FALSE(Obj("storyEnd")->ActiveSelf()) << "the door module hides the end event at start";
  Door("hatch")->UnLock();
  EXPECT_EQ(Showing(), "p1");
  EXPECT_TRUE(Tracker()->IsLockMove());
  EXPECT_EQ(Buttons(), "---");
  EXPECT_EQ(Played("chime"), 1u);
  // Times from the unlock: p1 shows at 0 s and its second ends at 1 s, p2 appears at 3 s, p3
  // begins its fade at 4 s, is opaque at 4.5 s and ends the story at 5.5 s. The waits below stop
  // just before or after these points.
  StepSeconds(0.95);
  EXPECT_EQ(Showing(), "p1");
  // p2 waits 2 s before it is shown: p1 stays on screen meanwhile.
  StepSeconds(1.5);
  EXPECT_EQ(Showing(), "p1");
  StepSeconds(0.6);
  EXPECT_EQ(Showing(), "p2");
  StepSeconds(1.0);
  // p3 fades in over 0.5 s in front of p2; its second on screen counts from the end of the fade.
  EXPECT_EQ(Showing(), "p3");
  EXPECT_TRUE(Obj("storyBack")->ActiveSelf());
  EXPECT_EQ(Get<Image>("storyBack")->GetSprite()->name, "p2");
  EXPECT_LT(Shown()->Alpha(), 0.5f);
  StepSeconds(0.5);
  EXPECT_FLOAT_EQ(Shown()->Alpha(), 1);
  StepSeconds(0.9);
  EXPECT_EQ(Showing(), "p3");
  EXPECT_TRUE(journal.Lines().empty() || !journal.Has("end:OnUnlock(false)"));
  StepSeconds(0.2);
  EXPECT_EQ(Showing(), "hidden");
  EXPECT_FALSE(Obj("storyBack")->ActiveSelf());
  EXPECT_TRUE(Obj("storyEnd")->ActiveSelf());
  EXPECT_TRUE(journal.Has("end:OnUnlock(false)"));
  EXPECT_FALSE(Tracker()->IsLockMove());
  // The story ended before any move: the player is on the strip's start view, a first position.
  EXPECT_EQ(Buttons(), "RL-");
  // p2 and p3 name no sound, so the count must still be one after the whole story.
  EXPECT_EQ(Played("chime"), 1u);
}

TEST_F(StoryTest, OnePictureWithoutFadesShowsForItsTimeThenHidesAndUnlocks) {
  Load(StoryRoom(Picture("p1", R"("_nextImageTime": 2)")));
  Start();
  StepSeconds(1.9);
  EXPECT_EQ(Showing(), "p1");
  EXPECT_TRUE(Tracker()->IsLockMove());
  StepSeconds(0.2);
  EXPECT_EQ(Showing(), "hidden");
  EXPECT_FALSE(Tracker()->IsLockMove());
}

TEST_F(StoryTest, TheLastPictureFadesOutBeforeTheEnd) {
  Load(StoryRoom(Picture("p1"), R"("_isFadeOut": true, "_fadeOutTime": 1)"));
  Start();
  StepSeconds(1.5);
  EXPECT_EQ(Showing(), "p1");
  // 1.5 s is the picture's one second plus half of the one second fade. The tolerance leaves room
  // for whole frames.
  EXPECT_NEAR(Shown()->Alpha(), 0.5f, 0.1f);
  EXPECT_TRUE(Tracker()->IsLockMove());
  StepSeconds(0.6);
  EXPECT_EQ(Showing(), "hidden");
  EXPECT_FALSE(Tracker()->IsLockMove());
}

TEST_F(StoryTest, AnEmptyStoryEndsAtOnceAndUnlocksMovement) {
  Load(StoryRoom(""));
  Start();
  // No frame has passed since UnLock: without pictures the story raises its end event and releases
  // the lock inside that call.
  EXPECT_EQ(Showing(), "hidden");
  EXPECT_FALSE(Tracker()->IsLockMove());
  EXPECT_TRUE(journal.Has("end:OnUnlock(false)"));
  EXPECT_FALSE(Get<CameraControlButtonManager_SlideImage>("buttons")->IsLock());
  Arrow("right");
  EXPECT_EQ(Current(), "w2");
}

TEST_F(StoryTest, AStoryOnACloseUpEndsWithOnlyTheBackButton) {
  Load(RoomScene(Walls(4, "") + CloseUp("desk", "w1")));
  Step(2);
  SlideImageData data;
  data._slide.resize(1);
  data._slide[0]._nextImageTime = 0.5f;
  Player()->StartSlide(data);
  // A move queued during the story, to a close-up outside strips, is applied when the story unlocks.
  MoveToView(View("desk"));
  EXPECT_EQ(Buttons(), "---");
  StepSeconds(0.6);
  EXPECT_EQ(Current(), "desk");
  EXPECT_EQ(Buttons(), "--B");
}

TEST_F(StoryTest, ACallbackGivenToEveryStartIsAddedEveryTimeAndNoneAddsNothing) {
  Load(StoryRoom(Picture("p1")));
  Step(2);
  SlideImageData data;
  data._slide.resize(1);
  const size_t own = Player()->NextImageListenerCount();
  Player()->StartSlide(data);
  EXPECT_EQ(Player()->NextImageListenerCount(), own);
  int calls = 0;
  Player()->StartSlide(data, [&](const ImageData&) { ++calls; });
  Player()->StartSlide(data, [&](const ImageData&) { ++calls; });
  EXPECT_EQ(Player()->NextImageListenerCount(), own + 2);
  // The first picture is announced inside StartSlide, so no frame is needed. The second start
  // calls the one added callback, the third calls both copies: 1 + 2 = 3.
  EXPECT_EQ(calls, 3);
}

TEST_F(StoryTest, InstantManagerStartsItsStoryWhenCreated) {
  std::vector<std::string> lines;
  ViewSeams().debugText = [&](const std::string& line) { lines.push_back(line); };
  const std::string instant = R"(,
    { "name": "Opening", "id": "opening", "active": false, "components": [
        { "type": "InstantSlideImageManager", "_slideImage": "#story",
          "_datas": { "_slide": [ { "_sprite": "images/p1.png", "_nextImageTime": 0.5 },
                                  { "_sprite": "images/p2.png", "_nextImageTime": 0.5 } ] } } ] })";
  Load(RoomScene(Walls(4, ""), instant));
  Step(2);
  // The object is inactive in the scene, so its story waits for this call and is on screen before
  // the next frame.
  Obj("opening")->SetActive(true);
  EXPECT_EQ(Showing(), "p1");
  EXPECT_EQ(Buttons(), "---");
  StepSeconds(1.1);
  EXPECT_EQ(Showing(), "hidden");
  EXPECT_EQ(lines, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(Buttons(), "RL-");
}

}  // namespace
}  // namespace zr::test
