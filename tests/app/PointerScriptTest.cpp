// Pointer input of scripts through the real dispatcher: taps on user-interface objects and on 3D objects seen
// through the main camera, taps on screen points, drags, and raw multi-finger events. A probe component logs
// what reaches it, and the scripts expect those lines.
#include <cstdio>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/Runner.h"
#include "game_registry.h"
#include "platform/core/Log.h"
#include "platform/scene/Registry.h"
#include "platform/ui/PointerEvents.h"
#include "platform/world/World.h"

namespace {

using namespace app_test;
using namespace zr;

// Runs pointer scripts inside the test process, so that a probe component registered here can be
// used by the scene. Each script goes through Run to RunHeadless; its taps, drags and raw events
// reach the PointerProbe on Pad or Crate, which logs them, and the script's own expect lines
// compare the log. At gives the tail of such a line: finger, x and y, with fractions cut off. The
// pixel numbers hold only while SCENE and game.json both say 1000 x 2000.
std::string At(const PointerEventData& d) {
  return std::to_string(d.pointerId) + " " + std::to_string(static_cast<int>(d.position.x)) + " " +
         std::to_string(static_cast<int>(d.position.y));
}

struct PointerProbe : Component,
                      IPointerDownHandler,
                      IPointerUpHandler,
                      IPointerClickHandler,
                      IBeginDragHandler,
                      IDragHandler,
                      IEndDragHandler {
  // The probe acts on events alone, so it asks for no per-frame calls.
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  // Gives lines such as "Pad down 0 200 200"; the scripts spell out this format, so a change here
  // must be made there too.
  void Say(const std::string& what, const PointerEventData& d) { Log::Info(Owner()->Name() + " " + what + " " + At(d)); }
  void OnPointerDown(const PointerEventData& d) override { Say("down", d); }
  void OnPointerUp(const PointerEventData& d) override { Say("up", d); }
  void OnPointerClick(const PointerEventData& d) override { Say("click", d); }
  void OnBeginDrag(const PointerEventData& d) override { Say("begin-drag", d); }
  // Moves within a drag leave no line, so scripts can check only where a drag begins and ends.
  void OnDrag(const PointerEventData&) override {}
  void OnEndDrag(const PointerEventData& d) override { Say("end-drag", d); }
};

// Screen 1000 x 2000. The canvas has a pad at the bottom-left quarter; the camera sits at z = -10 looking along
// +z with a 90 degree field of view, so a point (x, y, 0) shows at screen (500 + 100 x, 1000 + 100 y).
const char* SCENE = R"({ "objects": [
  { "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas", "referenceResolution": [1000, 2000] } ],
    "children": [
      { "name": "Pad", "id": "pad", "rect": { "anchors": [0, 0, 0, 0], "pivot": [0, 0], "position": [0, 0], "size": [400, 400] },
        "components": [ { "type": "Image" }, { "type": "PointerProbe" } ] } ] },
  { "name": "Camera", "tag": "MainCamera", "transform": { "position": [0, 0, -10] },
    "components": [ { "type": "Camera", "fieldOfView": 90 }, { "type": "PhysicsRaycaster" } ] },
  { "name": "Crate", "id": "crate", "transform": { "position": [1, 2, 0] },
    "components": [ { "type": "BoxCollider", "center": [0, 0, 0], "size": [1, 1, 1] }, { "type": "PointerProbe" } ] },
  { "name": "Behind", "transform": { "position": [0, 0, -20] } },
  { "name": "FarLeft", "transform": { "position": [-40, 0, 0] } }
] })";

class PointerScript : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    RegisterAllTypes();
    auto& r = TypeRegistry::Instance();
    // The registry is one instance for the whole process, while SetUp runs before each test, so
    // these types are added only when not there yet.
    if (!r.Find("Camera")) RegisterWorldTypes();
    if (!r.Find("PointerProbe")) r.Component<PointerProbe>("PointerProbe");
    WriteGame(dir, SCENE);
    // Written after WriteGame, so that this game.json with its 1000 x 2000 screen is the one in
    // force.
    dir.Write("game/game.json", R"({ "title": "T", "scenes": [ { "name": "Room", "file": "scenes/room.json" } ],
                                     "referenceResolution": [1000, 2000] })");
  }

  int Run(const std::string& script, std::string* err) {
    dir.Write("s.zrs", script);
    RunOptions o;
    o.game = dir / "game";
    o.scriptPath = dir / "s.zrs";
    o.saveDir = dir / "save";
    std::FILE* out = std::tmpfile();
    std::FILE* errFile = std::tmpfile();
    int code = RunHeadless(o, out, errFile);
    // The stream was last written to; C requires repositioning before it is read, and reading has
    // to start at the top.
    std::rewind(errFile);
    char buf[4096];
    size_t n;
    // A test may pass the same string to several runs, so the text of the last one must go.
    err->clear();
    while ((n = std::fread(buf, 1, sizeof buf, errFile)) > 0) err->append(buf, n);
    std::fclose(out);
    std::fclose(errFile);
    return code;
  }
};

// The pad starts at 0, 0 and is 400 wide and high, which puts its centre at 200, 200.
TEST_F(PointerScript, TapOnARectangleObjectPressesAndReleasesAtItsCentreOverTwoFrames) {
  std::string err;
  EXPECT_EQ(Run("frames 1\ntap #pad\n"
                "expect log Pad down 0 200 200\nexpect log Pad up 0 200 200\nexpect log Pad click 0 200 200\n",
                &err),
            0)
      << err;
}

// The crate at (1, 2, 0) shows at x = 500 + 100 and y = 1000 + 200, well outside the pad.
TEST_F(PointerScript, TapOnA3DObjectLandsOnItsColliderThroughTheMainCamera) {
  std::string err;
  EXPECT_EQ(Run("frames 1\ntap #crate\nexpect log Crate click 0 600 1200\nexpect nolog Pad click 0 600 1200\n", &err), 0)
      << err;
  EXPECT_EQ(Run("tap Behind\n", &err), 1);
  EXPECT_EQ(err, dir / "s.zrs" + ":1: tap Behind: Behind is behind the main camera\n");
  // x = -40 lands at 500 - 4000 = -3500, left of the screen.
  EXPECT_EQ(Run("tap FarLeft\n", &err), 1);
  EXPECT_EQ(err, dir / "s.zrs" + ":1: tap FarLeft: FarLeft is outside the screen\n");
}

// Four steps from 100, 100 to 900, 1500 are 200, 350 each, so the drag begins at 300, 450. That
// point is already above the pad, yet the pad gets the events because the press was on it.
TEST_F(PointerScript, TapOnAPointAndDragFromPadToOutside) {
  std::string err;
  EXPECT_EQ(Run("frames 1\ntap 10 390\nexpect log Pad click 0 10 390\n"
                "drag 100 100 900 1500 4\n"
                "expect log Pad begin-drag 0 300 450\nexpect log Pad end-drag 0 900 1500\nexpect nolog Pad click 0 900 1500\n",
                &err),
            0)
      << err;
}

// Finger 0 moves only 5 pixels each way before it lifts, so it still clicks and begins no drag.
TEST_F(PointerScript, RawEventsOfTwoFingersAreDeliveredByTheNextFrame) {
  std::string err;
  EXPECT_EQ(Run("frames 1\ndown 0 50 50\ndown 1 350 350\nexpect nolog Pad down 0 50 50\nframes 1\n"
                "expect log Pad down 0 50 50\nexpect log Pad down 1 350 350\n"
                "up 1 350 350\nmove 0 55 55\nup 0 55 55\nframes 1\n"
                "expect log Pad click 1 350 350\nexpect log Pad click 0 55 55\nexpect nolog Pad begin-drag 0 55 55\n",
                &err),
            0)
      << err;
}

}  // namespace
