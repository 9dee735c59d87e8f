/*
 * Scene descriptions are JSON fragments glued together from strings: a test picks its fragments,
 * LoadLevel puts the fixed bar-and-detail fragment in front of them, loads the joined text and
 * steps the engine. The text is kept, so Reload can save, clear the shared state and start again
 * from the same scene. The lookup and tap helpers find objects through the ids written in the
 * fragments, so both sides must agree on them. Part of the item state is static and outlives a
 * test, which is why it is reset before and after each one.
 */
#pragma once
// The fixture of the item tests: the gimmick test world with the items connected, a level scene made of an
// inventory bar (on a 1080 x 1920 screen: 21 slots), the detail view, the object pool holding both and the sound
// player, a locked door that an item opens, and the items a test adds. Pictures are made in code.
#include <string>
#include <vector>

#include "gimmicks/GimmickWorld.h"
#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/TapItemController.h"
#include "items/CombineObjectController.h"
#include "items/InventoryController.h"
#include "items/ItemController.h"
#include "items/ItemDetailImage.h"
#include "platform/ui/Widgets.h"

namespace zr::test {

// Returns a comma-separated run of objects without enclosing brackets, because LoadLevel passes it
// to SceneOf as one element of a list. A value such as "#slot" refers to the object whose "id" is
// "slot", so renaming an id means changing its references here and the lookups in ItemTest.
// Backdrop and picture start inactive, which lets PictureShown tell an opened detail view from a
// closed one. The slot's picture has stretched anchors and size -20, so it measures 120 x 120
// inside the 140 x 140 slot.
inline std::string BarObjects() {
  return R"({ "name": "Stage", "id": "stage", "active": false },
            { "name": "Pool", "components": [ { "type": "ObjectPool", "_objectPool": ["#soundCache", "#detailCache", "#barCache"] } ],
              "children": [ { "name": "SoundCache", "id": "soundCache", "components": [ { "type": "ObjectCache_SoundController" } ] },
                            { "name": "DetailCache", "id": "detailCache", "components": [ { "type": "ObjectCache_ItemDetailImage" } ] },
                            { "name": "BarCache", "id": "barCache", "components": [ { "type": "ObjectCache_InventoryController" } ] } ] },
            { "name": "SoundPlayer", "id": "soundPlayer", "tag": "SoundController", "components": [ { "type": "SoundController" } ] },
            { "name": "Canvas", "id": "canvas", "rect": {}, "components": [ { "type": "Canvas", "referenceResolution": [1080, 1920] } ],
              "children": [
                { "name": "Detail", "id": "detail", "tag": "ItemDetailImage", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
                  "components": [ { "type": "ItemDetailImage", "_renderer": "#backdrop", "_button": "#backdrop",
                                    "_iconKeyController": "#picture", "_closeButton": "#close", "_modelStage": "#stage" } ],
                  "children": [
                    { "name": "Backdrop", "id": "backdrop", "active": false, "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
                      "components": [ { "type": "Image", "color": [0, 0, 0, 0.7] }, { "type": "Button" } ],
                      "children": [ { "name": "Close", "id": "close", "rect": { "position": [400, 800], "size": [120, 120] },
                                      "components": [ { "type": "Image" }, { "type": "Button" } ] } ] },
                    { "name": "Picture", "id": "picture", "active": false, "rect": { "size": [700, 700] },
                      "components": [ { "type": "Image" }, { "type": "Button" }, { "type": "DisappearingOnScaleEasing", "_scaleDuration": 0.1 },
                                      { "type": "IconKeyController" } ] } ] } ] },
            { "name": "BarCanvas", "id": "barCanvas", "rect": {}, "components": [ { "type": "Canvas", "referenceResolution": [1080, 1920] } ],
              "children": [
                { "name": "Bar", "id": "bar", "tag": "Inventory", "rect": { "anchors": [0, 0, 1, 0], "pivot": [0.5, 0], "size": [0, 200] },
                  "components": [ { "type": "InventoryController", "_inventoryItem": "#slot", "Content": "#content", "_spacing": 10 } ],
                  "children": [
                    { "name": "Scroll", "id": "scroll", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
                      "components": [ { "type": "ScrollRect", "content": "#content" } ],
                      "children": [ { "name": "Content", "id": "content", "rect": { "anchors": [0, 1, 0, 1], "pivot": [0, 1], "size": [1080, 200] },
                                      "components": [ { "type": "GridLayoutGroup", "constraint": "FixedColumnCount" },
                                                      { "type": "InventoryScrollControll", "_content": "#content" } ] } ] },
                    { "name": "Slot", "id": "slot", "rect": { "size": [140, 140] },
                      "components": [ { "type": "Image" }, { "type": "Button" }, { "type": "InventoryItem", "_itemImage": "#slotPicture", "_grayMask": "#slotGray" } ],
                      "children": [ { "name": "Picture", "id": "slotPicture", "rect": { "anchors": [0, 0, 1, 1], "size": [-20, -20] },
                                      "components": [ { "type": "Image", "raycastTarget": false } ] },
                                    { "name": "Gray", "id": "slotGray", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
                                      "components": [ { "type": "Image", "color": [0, 0, 0, 0.5], "raycastTarget": false } ] } ] } ] } ] })";
}

// A locked door with the id `doorId` on a button, which an item with that target opens; its reaction to a tap
// without the right item journals "<objectId>:OnUnlock(false)".
inline std::string LockedDoor(const std::string& objectId, const std::string& doorId) {
  // The knock child's id is built from objectId, so several doors in one scene keep separate tap
  // reactions: "left" gives "leftKnock", and _tapEvent points to "#leftKnock". The door's own Id
  // is the separate doorId. Both strings are pasted in unescaped and must not contain quotes or
  // backslashes.
  return R"({ "name": ")" + objectId + R"(", "id": ")" + objectId + R"(", "rect": { "size": [100, 100] },
              "components": [ { "type": "Image" }, { "type": "Button" },
                              { "type": "DoorController", "Id": ")" + doorId + R"(", "_doorState": "Locked",
                                "_tapEvent": "#)" + objectId + R"(Knock" },
                              { "type": "EventButton" } ],
              "children": [ { "name": "Knock", "id": ")" + objectId + R"(Knock",
                              "components": [ { "type": "TapEvent" }, { "type": "TestModule", "label": ")" + objectId + R"(" } ] } ] })";
}

// The same door on a canvas of its own (for input by pointer: the door lies at the middle of the screen).
inline std::string LockedDoorOnCanvas(const std::string& objectId, const std::string& doorId) {
  // Only the canvas is added around the fragment, so the door keeps the ids that LockedDoor gives
  // it and the same lookups find it.
  return R"({ "name": "Room", "rect": {}, "components": [ { "type": "Canvas", "referenceResolution": [1080, 1920] } ],
              "children": [ )" + LockedDoor(objectId, doorId) + " ] }";
}

// An image item with its UniqueId; `fields` are more ItemController fields.
inline std::string ImageItem(const std::string& uniqueId, const std::string& fields, const std::string& children = "") {
  // The one string becomes the object's name, its id and its UniqueId, so a test can use it for
  // TakeItem and for Slot alike. `fields` is written without a leading comma, which is added here
  // only when there is something to append; `children` is a run of objects without brackets.
  return R"({ "name": ")" + uniqueId + R"(", "id": ")" + uniqueId + R"(", "rect": { "size": [80, 80] },
              "components": [ { "type": "Image" }, { "type": "UniqueId", "uniqueId": ")" + uniqueId + R"(" },
                              { "type": "ItemController", "_inventoryItemImage": "images/a.svg", "_detailImages": ["images/a.svg"])" +
         (fields.empty() ? "" : ", " + fields) + " } ]" + (children.empty() ? "" : ", \"children\": [" + children + "]") + " }";
}

class ItemTest : public GimmickTest {
 protected:
  // The base class is constructed first, so engine and assets exist by the time this body uses
  // them.
  ItemTest() {
    ResetItems();
    // The screen equals the canvases' reference resolution, so the sizes in the scene text are
    // also pixels.
    engine.Service<ScreenInfo>() = ScreenInfo{1080, 1920, 326};
    // Each sprite is filed under its type and path, the path being what the scene text names. Its
    // short name is what Shown returns: "images/coin.svg" has the name "coin".
    for (const char* name : {"a", "b", "c", "whole", "coin"}) {
      auto sprite = std::make_shared<Sprite>();
      sprite->name = name;
      sprite->path = std::string("images/") + name + ".svg";
      sprite->width = sprite->height = 64;
      assets.Put(typeid(Sprite), sprite->path, sprite);
    }
  }
  ~ItemTest() override {
    // Unloading comes first, so that anything the objects leave in the shared state while they are
    // destroyed is cleared by the reset after it.
    engine.Scenes().UnloadAll();
    ResetItems();
  }
  // Connecting the seams is the last step, so that none of the clears above can undo it.
  static void ResetItems() {
    ItemController::AddItemToInventory.Clear();
    CombineInventoryAction::AddItemToInventory.Clear();
    InventoryController::SaveItems().clear();
    InventoryController::SaveItemProperties().clear();
    InventoryControlSystem::DestroyAll();
    TapItemController::IsHidden = true;
    TapItemController::IsLock = false;
    ConnectItemSeams();
  }

  // Loads the bar and the detail view with the given objects, and runs the first frame.
  void LoadLevel(const std::vector<std::string>& objects) {
    _objects = objects;
    std::vector<std::string> all = {BarObjects()};
    all.insert(all.end(), objects.begin(), objects.end());
    // Kept with the bar included, since Reload starts from exactly this text; LoadLevel therefore
    // has to run before Reload.
    _sceneText = SceneOf(all);
    Load(_sceneText);
    Step(2);
  }
  // The same level in a new process (the store read back from the preferences).
  void Reload() {
    // Saving has to precede ResetItems, which empties the static item lists; after that, the
    // restarted level can only know what was stored.
    EscapeEditorUtility::DataSave(false);
    ResetItems();
    Restart(_sceneText);
    Step(2);
  }

  InventoryController* Bar() const { return Get<InventoryController>("bar"); }
  std::vector<std::string> Held() const { return Bar()->HeldItemIds(); }
  // A slot is a child of the content object named after its item, so null means that the bar has
  // no slot for that item.
  SceneObject* Slot(const std::string& uniqueId) const { return Obj("content")->FindChild(uniqueId); }
  // Presses the button directly, without a pointer hit test. A failed ASSERT leaves only this
  // helper, and the calling test runs on.
  void TapSlot(const std::string& uniqueId) {
    SceneObject* s = Slot(uniqueId);
    ASSERT_NE(s, nullptr) << "no slot " << uniqueId;
    s->GetComponent<Button>()->Press();
    Step();
  }
  // Without a button of that id nothing is pressed and just the frame passes.
  void Tap(const std::string& id) {
    if (auto* b = Get<Button>(id)) b->Press();
    Step();
  }
  void TakeItem(const std::string& id) {
    Get<ItemController>(id)->OnClick();
    Step();
  }
  ItemDetailImage* View() const { return Get<ItemDetailImage>("detail"); }
  bool PictureShown() const { return Obj("picture")->ActiveInHierarchy(); }
  // Tells which picture is set, not whether it is visible; PictureShown answers that. No sprite
  // gives an empty string.
  std::string Shown() const {
    Sprite* s = Get<IconKeyController>("picture")->GetSprite();
    return s ? s->name : "";
  }
  std::string State(const std::string& id) { return Stored(id).value_or("<none>"); }

 private:
  std::vector<std::string> _objects;
  std::string _sceneText;
};

}  // namespace zr::test
