// The tap router of 3D levels: which touches are taps, what a tap reaches, and when the world is blocked.
#include "platform/core/Log.h"
#include "platform/ui/PointerEvents.h"
#include "views/PlayerWorld.h"

namespace zr::test {
namespace {

// An overlay that hides itself when a finger goes down on it.
class HideOnPointerDown : public Component, public IPointerDownHandler {
 public:
  void OnPointerDown(const PointerEventData&) override { Owner()->SetActive(false); }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<HideOnPointerDown>&) {}
};

class TapRouterTest : public PlayerTest {
 protected:
  TapRouterTest() {
    if (!TypeRegistry::Instance().Find("HideOnPointerDown"))
      TypeRegistry::Instance().Component<HideOnPointerDown>("HideOnPointerDown");
  }
  ~TapRouterTest() override {
    TapItemController::IsLock = false;
    TapItemController::IsDrag = false;
    TapItemController::IsHidden = true;
  }
  void SetUpRoom(const std::string& routerFields = "", const std::vector<std::string>& extra = {}) {
    std::string camera = R"({ "name": "Camera", "id": "camera", "tag": "MainCamera",
        "components": [ { "type": "Camera" }, { "type": "TapItemController" )" +
                         (routerFields.empty() ? "" : ", " + routerFields) + R"( }, { "type": "PlayerController" } ] })";
    // Straight ahead: a box with two tappables; to the right: a box whose parent has two tappables.
    std::vector<std::string> objects = {
        camera,
        R"({ "name": "Target", "id": "target", "transform": { "position": [0, 0, 5] },
             "components": [ { "type": "BoxCollider" }, { "type": "TestTappable", "label": "A" },
                             { "type": "TestTappable", "label": "B" } ] })",
        R"({ "name": "Holder", "id": "holder", "transform": { "position": [2, 0, 5] },
             "components": [ { "type": "TestTappable", "label": "P1" }, { "type": "TestTappable", "label": "P2" } ],
             "children": [ { "name": "Knob", "components": [ { "type": "BoxCollider" } ] } ] })"};
    objects.insert(objects.end(), extra.begin(), extra.end());
    Load(SceneOf(objects));
    Step();
    progress = std::make_shared<ProgressRecorder>();
    Player()->InitalizeProgress(progress.get());
    journal.Clear();
  }
  // The screen point where a world point shows.
  Vec2 ScreenOf(Vec3 world) const {
    Camera* camera = Camera::Main();
    float h = 1920, w = 1080;
    float f = (h / 2) / std::tan(camera->FieldOfView() * DEG_TO_RAD / 2);
    return {w / 2 + world.x / world.z * f, h / 2 + world.y / world.z * f};
  }
  std::vector<std::string> Clicks() const {
    std::vector<std::string> out;
    for (auto& line : journal.Lines())
      if (line.find(":OnClick") != std::string::npos) out.push_back(line);
    return out;
  }
  std::shared_ptr<ProgressRecorder> progress;
};

TEST_F(TapRouterTest, ATapReachesEveryTappableOfTheHitObjectOnce) {
  struct Case {
    const char* name;
    Vec3 at;
    std::vector<std::string> clicks;
  };
  for (const Case& c : {Case{"own", {0, 0, 5}, {"A:OnClick", "B:OnClick"}},
                        Case{"parent's", {2, 0, 5}, {"P1:OnClick", "P2:OnClick"}}}) {
    SCOPED_TRACE(c.name);
    SetUpRoom();
    Touch(ScreenOf(c.at), ScreenOf(c.at));
    EXPECT_EQ(Clicks(), c.clicks);
    // Each tapped object's progress id reaches the level's progress through the player.
    EXPECT_EQ(progress->unlocked, (std::vector<int>{7, 7}));
  }
}

TEST_F(TapRouterTest, ATapReachesOnlyWhatItsStartPointHits) {
  // A wide threshold makes a touch from one object to the other a tap.
  SetUpRoom(R"("_dragTH": 2000)");
  Touch(ScreenOf({0, 0, 5}), ScreenOf({2, 0, 5}));
  EXPECT_EQ(Clicks(), (std::vector<std::string>{"A:OnClick", "B:OnClick"}));
  // A touch that starts on nothing is taken where it ends.
  journal.Clear();
  Touch(ScreenOf({1, 0, 5}), ScreenOf({2, 0, 5}));
  EXPECT_EQ(Clicks(), (std::vector<std::string>{"P1:OnClick", "P2:OnClick"}));
}

TEST_F(TapRouterTest, DragsAndLongPressesAreNoTaps) {
  struct Case {
    const char* name;
    std::string routerFields;
    float moved;
    int heldFrames;
    bool tap;
  };
  for (const Case& c : {Case{"short and still", "", 0, 1, true},
                        Case{"below the threshold", "", 19, 1, true},
                        Case{"at the threshold", "", 20, 1, false},
                        Case{"far", "", 200, 1, false},
                        Case{"held, no limit", "", 0, 120, true},
                        Case{"held past the limit", R"("_longPressTime": 0.5)", 0, 40, false},
                        Case{"held within the limit", R"("_longPressTime": 0.5)", 0, 20, true}}) {
    SCOPED_TRACE(c.name);
    SetUpRoom(c.routerFields);
    std::vector<Vec3> drags;
    EventAction::Drag.Subscribe(ListenerKey{this, "drag"}, [&](Vec3 d) { drags.push_back(d); });
    Vec2 at = ScreenOf({0, 0, 5});
    Input().PointerDown(0, at);
    Step();
    Input().PointerMove(0, at + Vec2{c.moved, 0});
    Step(c.heldFrames);
    Input().PointerUp(0, at + Vec2{c.moved, 0});
    Step();
    EXPECT_EQ(Clicks().size(), c.tap ? 2u : 0u);
    // While the finger is down the movement goes out as drag steps; together they make the whole way.
    float sum = 0;
    for (Vec3 d : drags) sum += d.x;
    EXPECT_NEAR(sum, c.moved, 1e-3);
    EventAction::Drag.Unsubscribe(ListenerKey{this, "drag"});
  }
}

TEST_F(TapRouterTest, BlockedWorldTapsReachNothing) {
  struct Case {
    const char* name;
    std::function<void()> block;
    bool hides;  // the tap asks the shown element to hide
  };
  for (const Case& c : {Case{"a panel is open", [] { TapItemController::IsLock = true; }, false},
                        Case{"a hint is shown", [] { TapItemController::IsDrag = true; }, true},
                        Case{"an item is in close-up", [] { TapItemController::IsHidden = false; }, true}}) {
    SCOPED_TRACE(c.name);
    SetUpRoom();
    c.block();
    int hides = 0;
    EventAction::Hide.Subscribe(ListenerKey{this, "hide"}, [&](bool) { ++hides; });
    Touch(ScreenOf({0, 0, 5}), ScreenOf({0, 0, 5}));
    EXPECT_TRUE(Clicks().empty());
    EXPECT_TRUE(progress->unlocked.empty());
    EXPECT_EQ(hides > 0, c.hides);
    EventAction::Hide.Unsubscribe(ListenerKey{this, "hide"});
    TapItemController::IsLock = false;
    TapItemController::IsDrag = false;
    TapItemController::IsHidden = true;
  }
}

TEST_F(TapRouterTest, ATapOnTheInterfaceDoesNotReachTheWorldBehindIt) {
  SetUpRoom("", {R"({ "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ],
                      "children": [ { "name": "Panel", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
                                      "components": [ { "type": "Image" } ] } ] })"});
  Touch(ScreenOf({0, 0, 5}), ScreenOf({0, 0, 5}));
  EXPECT_TRUE(Clicks().empty());
}

// An overlay that goes away under the finger (a window's close button, a backdrop that hides on its press) took
// the touch: the frame the world router looks at it, nothing of the interface is left there, yet the world behind
// must not get the tap.
TEST_F(TapRouterTest, ATouchTheInterfaceTookDoesNotReachTheWorldOnceTheInterfaceIsGone) {
  struct Case {
    const char* name;
    const char* panelComponents;
  };
  for (const Case& c :
       {Case{"closed by its click", R"({ "type": "Image" },
             { "type": "Button", "onClick": [ { "target": "#panel", "method": "SetActive", "arg": false } ] })"},
        Case{"hidden on its press", R"({ "type": "Image" }, { "type": "HideOnPointerDown" })"}}) {
    SCOPED_TRACE(c.name);
    SetUpRoom("", {std::string(R"({ "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ],
                      "children": [ { "name": "Panel", "id": "panel", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
                                      "components": [ )") +
                       c.panelComponents + " ] } ] }"});
    Touch(ScreenOf({0, 0, 5}), ScreenOf({0, 0, 5}));
    EXPECT_FALSE(Obj("panel")->ActiveSelf()) << "the interface got the touch";
    EXPECT_TRUE(Clicks().empty());
    EXPECT_TRUE(progress->unlocked.empty());
    // The next touch, with the interface gone, is the world's.
    Touch(ScreenOf({0, 0, 5}), ScreenOf({0, 0, 5}));
    EXPECT_EQ(Clicks(), (std::vector<std::string>{"A:OnClick", "B:OnClick"}));
  }
}

}  // namespace
}  // namespace zr::test
