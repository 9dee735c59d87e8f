// Dragging an item out of the bar onto a target, and a held 3D item's model examined in the detail view.
#include <gtest/gtest.h>

#include <cmath>

#include "game_state/EventAction.h"
#include "items/ItemWorld.h"
#include "platform/ui/Input.h"
#include "platform/ui/PointerDispatcher.h"

namespace zr::test {

using Ids = std::vector<std::string>;

class ItemDragTest : public ItemTest {
 protected:
  ItemDragTest() { PointerDispatcher::Install(engine); }
  InputQueue& Input() { return engine.Service<InputQueue>(); }
  static Vec2 Centre(SceneObject* o) { return o->GetTransform().WorldRect().Center(); }
  // Finger down at `from`, `moves` equal moves to `to` (a frame each); `during` runs before the finger is lifted.
  void DragTo(Vec2 from, Vec2 to, int moves = 8, const std::function<void()>& during = {}) {
    Input().PointerDown(0, from);
    Step();
    for (int i = 1; i <= moves; ++i) {
      Input().PointerMove(0, from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)));
      Step();
    }
    if (during) during();
    Input().PointerUp(0, to);
    Step();
  }
  SceneObject* TakenPicture() { return Bar()->TakenPicture(); }
};

TEST_F(ItemDragTest, AnItemDraggedOutOfTheBarOntoItsTargetOpensItAndIsUsedUpAWrongOneGetsTheNoUnlockReaction) {
  LoadLevel({ImageItem("key", R"("_targetObjectId": "cabinet")"), ImageItem("pen", R"("_targetObjectId": "desk")"),
             LockedDoorOnCanvas("cabinetDoor", "cabinet")});
  TakeItem("key");
  TakeItem("pen");
  Tap("close");
  const Vec2 door = Centre(Obj("cabinetDoor"));

  // The wrong item: its picture follows the finger, world taps wait; let go on the door, the door keeps locked,
  // shows its reaction to a wrong item, and the pen goes back into the bar, selected.
  DragTo(Centre(Slot("pen")), door, 8, [&] {
    ASSERT_NE(TakenPicture(), nullptr);
    EXPECT_LT(Vec2::Distance(Centre(TakenPicture()), door), 1.0f);
    EXPECT_TRUE(TapItemController::IsLock);
  });
  EXPECT_EQ(TakenPicture(), nullptr);
  EXPECT_FALSE(TapItemController::IsLock);
  EXPECT_EQ(Door("cabinetDoor")->DoorState(), StateEnum::Locked);
  EXPECT_EQ(Calls("cabinetDoor:"), Ids{"cabinetDoor:OnUnlock(false)"});
  EXPECT_EQ(Held(), (Ids{"key", "pen"}));
  EXPECT_EQ(Bar()->SelectedItemId(), "pen");
  EXPECT_EQ(State("pen"), "Open");

  // The key let go elsewhere: nothing happens, it is still held.
  DragTo(Centre(Slot("key")), {900, 1500});
  EXPECT_EQ(Held(), (Ids{"key", "pen"}));
  EXPECT_EQ(Door("cabinetDoor")->DoorState(), StateEnum::Locked);
  EXPECT_EQ(Calls("cabinetDoor:").size(), 1u);

  // The right item on its target: the door opens, the key is used up and its slot goes.
  DragTo(Centre(Slot("key")), door);
  EXPECT_NE(Door("cabinetDoor")->DoorState(), StateEnum::Locked);
  EXPECT_EQ(Held(), Ids{"pen"});
  EXPECT_EQ(Bar()->Buttons().size(), 21u);
  EXPECT_EQ(State("key"), "Unlocked");
  Reload();
  EXPECT_EQ(Held(), Ids{"pen"});
}

TEST_F(ItemDragTest, ADragAlongABarThatScrollsTakesNothingOutADragAcrossItDoes) {
  std::vector<std::string> objects = {LockedDoorOnCanvas("cabinetDoor", "cabinet")};
  for (int i = 0; i < 22; ++i) objects.push_back(ImageItem("i" + std::to_string(i), R"("_targetObjectId": "cabinet")"));
  LoadLevel(objects);
  for (int i = 0; i < 22; ++i) TakeItem("i" + std::to_string(i));
  Tap("close");
  ASSERT_EQ(Bar()->Buttons().size(), 22u);  // more slots than in view: the bar scrolls
  // Along the bar: no take-out, nothing tried.
  Vec2 from = Centre(Slot("i0"));
  DragTo(from, from + Vec2{300, 5}, 6, [&] { EXPECT_EQ(TakenPicture(), nullptr); });
  EXPECT_EQ(Held().size(), 22u);
  EXPECT_EQ(Door("cabinetDoor")->DoorState(), StateEnum::Locked);
  // Across it, the same item goes out and opens the door.
  DragTo(from, Centre(Obj("cabinetDoor")));
  EXPECT_NE(Door("cabinetDoor")->DoorState(), StateEnum::Locked);
  EXPECT_EQ(Held().size(), 21u);
  EXPECT_EQ(State("i0"), "Unlocked");
}

TEST_F(ItemDragTest, AnItemLetGoOverA3DTargetIsTriedOnWhatTheCameraSeesThere) {
  LoadLevel({ImageItem("key", R"("_targetObjectId": "chest")"),
             R"({ "name": "Camera", "tag": "MainCamera", "components": [ { "type": "Camera" }, { "type": "PhysicsRaycaster" } ] },
               { "name": "Chest", "id": "chestLid", "transform": { "position": [0, 0, 3] },
                 "components": [ { "type": "BoxCollider", "size": [1, 1, 1] },
                                 { "type": "DoorController", "Id": "chest", "_doorState": "Locked" } ] })"});
  TakeItem("key");
  Tap("close");
  DragTo(Centre(Slot("key")), {540, 960});
  EXPECT_NE(Door("chestLid")->DoorState(), StateEnum::Locked);
  EXPECT_TRUE(Held().empty());
  EXPECT_EQ(State("key"), "Unlocked");
}

TEST_F(ItemDragTest, ADragFromAnEmptySlotTakesNothingOut) {
  LoadLevel({LockedDoorOnCanvas("cabinetDoor", "cabinet")});
  SceneObject* placeholder = Obj("content")->FindChild("null");
  ASSERT_NE(placeholder, nullptr);
  DragTo(Centre(placeholder), Centre(Obj("cabinetDoor")), 8, [&] { EXPECT_EQ(TakenPicture(), nullptr); });
  EXPECT_EQ(Calls("cabinetDoor:"), Ids{});
  EXPECT_FALSE(TapItemController::IsLock);
}

// A 3D item without pictures, with its model for the detail view beside it.
inline std::string ModelItem() {
  return R"({ "name": "Vase", "id": "vase", "transform": { "position": [0, 0, 3] },
              "components": [ { "type": "UniqueId", "uniqueId": "vase" },
                              { "type": "ItemController", "_inventoryItemImage": "images/a.svg", "_detailModel": "#vaseModel" } ] },
            { "name": "VaseModel", "id": "vaseModel", "active": false, "transform": { "position": [0, -0.1, 0.7] } })";
}

TEST_F(ItemDragTest, AHeld3DItemTappedAgainShowsItsModelRisingIntoPlaceTurnedByDraggingUntilTheViewCloses) {
  LoadLevel({ModelItem()});
  TakeItem("vase");  // flies to the camera and spins
  TakeItem("vase");  // a second tap puts it into the bar at once
  ASSERT_EQ(Held(), Ids{"vase"});
  SceneObject* model = Obj("vaseModel");
  const Color backdrop = Get<Image>("backdrop")->GetColor();
  TapSlot("vase");
  TapSlot("vase");
  EXPECT_TRUE(View()->IsShowingModel());
  EXPECT_TRUE(model->ActiveInHierarchy());
  EXPECT_TRUE(Obj("stage")->ActiveInHierarchy());
  EXPECT_FALSE(PictureShown());
  // The view's backdrop still takes taps, drawn clear so that the model in the world is not covered.
  EXPECT_TRUE(Obj("backdrop")->ActiveInHierarchy());
  EXPECT_EQ(Get<Image>("backdrop")->GetColor().a, 0.f);
  EXPECT_TRUE(Obj("close")->ActiveInHierarchy());
  // It rises into place.
  EXPECT_LT(model->GetTransform().LocalPosition().y, -0.15f);
  StepSeconds(0.4);
  EXPECT_NEAR(model->GetTransform().LocalPosition().y, -0.1f, 1e-4);
  EXPECT_NEAR(model->GetTransform().LocalPosition().z, 0.7f, 1e-4);

  // A drag over half the screen's width turns it half round about its up axis.
  EventAction::SetDrag({540, 0, 0});
  Vec3 facing = model->GetTransform().LocalRotation() * Vec3{0, 0, 1};
  EXPECT_NEAR(facing.z, -1.f, 1e-4);
  EXPECT_NEAR(facing.x, 0.f, 1e-4);
  EventAction::SetDrag({270, 0, 0});
  facing = model->GetTransform().LocalRotation() * Vec3{0, 0, 1};
  EXPECT_NEAR(std::fabs(facing.x), 1.f, 1e-4);
  // A tap on the view turns no page: the model stays.
  Tap("backdrop");
  EXPECT_TRUE(View()->IsShowingModel());
  EXPECT_TRUE(model->ActiveInHierarchy());

  // The cross closes the view: the model and the stage go, the backdrop gets its colour back.
  Tap("close");
  Step();
  EXPECT_FALSE(model->ActiveInHierarchy());
  EXPECT_FALSE(Obj("stage")->ActiveInHierarchy());
  EXPECT_FALSE(View()->IsShowingModel());
  EXPECT_EQ(Get<Image>("backdrop")->GetColor().a, backdrop.a);

  // Shown again it faces the front; the backdrop taken away by anything else takes the model with it.
  TapSlot("vase");
  EXPECT_TRUE(model->ActiveInHierarchy());
  facing = model->GetTransform().LocalRotation() * Vec3{0, 0, 1};
  EXPECT_NEAR(facing.z, 1.f, 1e-4);
  Obj("backdrop")->SetActive(false);
  Step();
  EXPECT_FALSE(model->ActiveInHierarchy());
  EXPECT_EQ(Get<Image>("backdrop")->GetColor().a, backdrop.a);

  // After a reload the held item still shows its model.
  Reload();
  ASSERT_EQ(Held(), Ids{"vase"});
  TapSlot("vase");
  TapSlot("vase");
  EXPECT_TRUE(Obj("vaseModel")->ActiveInHierarchy());
  EXPECT_FALSE(Obj("vase")->ActiveInHierarchy());
}

TEST_F(ItemDragTest, PicturesShownAfterAModelTakeItsPlace) {
  LoadLevel({ModelItem(), ImageItem("key", "")});
  TakeItem("vase");
  TakeItem("vase");
  TakeItem("key");
  Tap("close");
  const Color backdrop = Get<Image>("backdrop")->GetColor();
  TapSlot("vase");
  TapSlot("vase");
  ASSERT_TRUE(Obj("vaseModel")->ActiveInHierarchy());
  TapSlot("key");
  TapSlot("key");
  EXPECT_FALSE(Obj("vaseModel")->ActiveInHierarchy());
  EXPECT_FALSE(View()->IsShowingModel());
  EXPECT_TRUE(PictureShown());
  EXPECT_EQ(Get<Image>("backdrop")->GetColor().a, backdrop.a);
}

}  // namespace zr::test
