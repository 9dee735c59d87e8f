#pragma once
// The fixture of the 3D movement tests: the gimmick test world with the player movement seams connected,
// pointer input, and a room of look positions seen by a camera that carries the tap router and the player.
#include <string>

#include "gimmicks/GimmickWorld.h"
#include "gimmicks/TapItemController.h"
#include "platform/ui/PointerDispatcher.h"
#include "platform/world/World.h"
#include "views/LookPosition3D.h"
#include "views/PlayerController.h"
#include "views/PlayerMovementTypes.h"
#include "views/SavePlayerPosition.h"

namespace zr::test {

class PlayerTest : public GimmickTest {
 protected:
  PlayerTest() {
    InstallPlayerMovementSeams();
    SavePlayerPosition::DeleteCachedSaveData();
    TapItemController::IsLock = false;
    TapItemController::IsDrag = false;
    TapItemController::IsHidden = true;
    PointerDispatcher::Install(engine);
  }
  ~PlayerTest() override {
    SavePlayerPosition::DeleteCachedSaveData();
    PositionController::MoveToPosition.Clear();
    PositionRotationController::MoveToPosition.Clear();
  }


 public:
  // The camera at (0, 1, 0) looking along +z, with the tap router and the player; `playerFields` are added to the
  // player's fields.
  static std::string CameraObject(const std::string& playerFields = "") {
    return R"({ "name": "Camera", "id": "camera", "tag": "MainCamera", "transform": { "position": [0, 1, 0] },
                "components": [ { "type": "Camera" }, { "type": "TapItemController" },
                                { "type": "PlayerController" )" +
           (playerFields.empty() ? "" : ", " + playerFields) + " } ] }";
  }
  static std::string CollectorObject() {
    return R"({ "name": "LookPositionCollector", "tag": "LookPositionCollector",
                "components": [ { "type": "LookPositionCollector" } ] })";
  }
  // A look position at `position` turned by `rotation` (Euler degrees) that shows `visible` (a JSON array).
  static std::string LookObject(const std::string& id, const std::string& position, const std::string& rotation,
                                const std::string& visible, const std::string& extra = "") {
    return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "transform": { "position": )" + position +
           R"(, "rotation": )" + rotation + R"( }, "components": [ { "type": "SphereCollider" },
               { "type": "PositionRotationController", "_visibleAnotherPositions": )" +
           visible + (extra.empty() ? "" : ", " + extra) + " } ] }";
  }


 protected:
  PlayerController* Player() const { return Get<PlayerController>("camera"); }
  Transform& CameraTransform() const { return Obj("camera")->GetTransform(); }
  bool Shown(const std::string& id) const { return Obj(id)->ActiveSelf(); }
  InputQueue& Input() { return engine.Service<InputQueue>(); }
  // Finger 0 down at a, a frame, up at b, a frame.
  void Touch(Vec2 a, Vec2 b, int heldFrames = 1) {
    Input().PointerDown(0, a);
    Step(heldFrames);
    Input().PointerUp(0, b);
    Step();
  }
  static constexpr Vec2 CENTRE{540, 960};
};

inline void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace zr::test
