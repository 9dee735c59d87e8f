// Items in the world and the inventory bar: taking, selecting, using on targets, restoring.
#include "gimmicks/TapControls.h"
#include "items/ItemWorld.h"

namespace zr::test {
namespace {

using Ids = std::vector<std::string>;

// An empty slot is recognised by the name "null" and by a button that does not react; a filled one
// takes its item's id as its name. The tests further down rely on both, finding slots by id and
// empty places by "null".
TEST_F(ItemTest, AnEmptyBarOnAPortraitPhoneHolds21PlaceholdersThatCannotBeTapped) {
  LoadLevel({});
  EXPECT_EQ(Bar()->VisibleItems(), 21);
  ASSERT_EQ(Bar()->Buttons().size(), 21u);
  for (const ButtonClass& b : Bar()->Buttons()) {
    EXPECT_EQ(b.ButtonRect()->Name(), "null");
    EXPECT_FALSE(b.ButtonRect()->GetComponent<Button>()->Interactable());
  }
  EXPECT_FALSE(Obj("bar")->FindChild("Slot")->ActiveSelf());
}

TEST_F(ItemTest, ATappedImageItemGoesIntoTheBarIsSavedOpenReportsItsProgressAndLeavesTheRoom) {
  ProgressRecorder* progress = InstallProgress();
  LoadLevel({ImageItem("key", R"("_targetObjectId": "cabinet", "_progressId": 2)")});
  EXPECT_EQ(State("key"), "<none>");
  EXPECT_TRUE(Held().empty());
  TakeItem("key");
  EXPECT_EQ(Held(), Ids{"key"});
  EXPECT_EQ(Bar()->Buttons()[0].ButtonRect()->Name(), "key");
  EXPECT_EQ(Bar()->Buttons().size(), 21u);  // the first placeholder gave its place
  EXPECT_EQ(State("key"), "Open");
  EXPECT_FALSE(Obj("key")->ActiveSelf());
  // Comparing the whole list also proves that the progress was reported once and not again when
  // the picture opened.
  EXPECT_EQ(progress->unlocked, std::vector<int>{2});
  // Its detail picture is shown in tap-to-close mode: one tap on the picture makes it go.
  EXPECT_TRUE(PictureShown());
  EXPECT_EQ(Shown(), "a");
  Tap("picture");
  StepSeconds(0.3);
  EXPECT_FALSE(PictureShown());
  EXPECT_FALSE(Obj("backdrop")->ActiveSelf());
}

// The key is added straight through the bar, twice with the same property, because a tapped item
// leaves the room and could not be tapped again. The gem is tapped normally but names another
// inventory, so this bar must not change.
TEST_F(ItemTest, TheSameItemTwiceLeavesOneSlotAndAnotherBarsItemIsIgnored) {
  LoadLevel({ImageItem("key", ""), ImageItem("gem", R"("_inventory": "Inventory1")")});
  auto holder = Get<ItemController>("key")->GetItemProperty();
  Bar()->AddItem(InventoryEnum::Default, holder, false);
  Bar()->AddItem(InventoryEnum::Default, holder, false);
  EXPECT_EQ(Held(), Ids{"key"});
  TakeItem("gem");
  EXPECT_EQ(Held(), Ids{"key"});
}

TEST_F(ItemTest, SelectionGreysEveryFilledSlotButTheSelectedOne) {
  LoadLevel({ImageItem("a1", ""), ImageItem("a2", "")});
  TakeItem("a1");
  TakeItem("a2");
  auto grey = [&](const std::string& id) { return Slot(id)->FindChild("Gray")->ActiveSelf(); };
  // Taking an item does not select it. With nothing selected yet, both filled slots are grey.
  EXPECT_TRUE(grey("a1"));
  EXPECT_TRUE(grey("a2"));
  TapSlot("a2");
  EXPECT_EQ(Bar()->SelectedItemId(), "a2");
  EXPECT_TRUE(grey("a1"));
  EXPECT_FALSE(grey("a2"));
  TapSlot("a1");
  EXPECT_EQ(Bar()->SelectedItemId(), "a1");
  EXPECT_FALSE(grey("a1"));
  EXPECT_TRUE(grey("a2"));
}

TEST_F(ItemTest, TheSelectedItemTappedAgainOpensItsDetailPicturesAndTheViewTapPagesThem) {
  LoadLevel({ImageItem("book", R"("_detailImages": ["images/a.svg", "images/b.svg", "images/c.svg"])")});
  TakeItem("book");
  Tap("picture");  // the pick-up view closes
  StepSeconds(0.3);
  TapSlot("book");
  // The first tap on the slot only selects the book; it takes a second tap, on the item already
  // selected, to open the view.
  EXPECT_FALSE(PictureShown());
  TapSlot("book");
  ASSERT_TRUE(PictureShown());
  EXPECT_EQ(Shown(), "a");
  // Three pictures take three turns: the first tap goes from a to b, the second from b to c, and
  // the third finds no further page and closes the view.
  Tap("backdrop");
  EXPECT_EQ(Shown(), "b");
  Tap("backdrop");
  EXPECT_EQ(Shown(), "c");
  Tap("backdrop");
  StepSeconds(0.3);
  EXPECT_FALSE(PictureShown());
  // Shown again, it starts at its first picture.
  TapSlot("book");
  // One tap was enough this time, because closing the view left the book selected.
  ASSERT_TRUE(PictureShown());
  EXPECT_EQ(Shown(), "a");
}

// These pages come from the item's own pick-up list and open on taking it, without a slot tap. Two
// pictures mean two taps: b turns to c, and the next tap closes the view.
TEST_F(ItemTest, PickUpPicturesAreShownPageByPageAndTheLastTurnClosesThem) {
  LoadLevel({ImageItem("letter", R"("_getDetailImage": ["images/b.svg", "images/c.svg"])")});
  TakeItem("letter");
  EXPECT_EQ(Held(), Ids{"letter"});
  EXPECT_EQ(Shown(), "b");
  Tap("picture");
  EXPECT_EQ(Shown(), "c");
  Tap("picture");
  StepSeconds(0.3);
  EXPECT_FALSE(PictureShown());
}

TEST_F(ItemTest, TheRightItemOpensItsTargetAndIsUsedUpAWrongOneGetsTheTargetsNoUnlockReaction) {
  LoadLevel({ImageItem("key", R"("_targetObjectId": "cabinet")"), ImageItem("pen", R"("_targetObjectId": "desk")"),
             LockedDoor("cabinetDoor", "cabinet")});
  // Nothing selected: the door's own reaction.
  Tap("cabinetDoor");
  // With an empty selection the door still gets its refusal call, the same one a wrong item
  // causes.
  EXPECT_EQ(Calls("cabinetDoor:"), Ids{"cabinetDoor:OnUnlock(false)"});
  TakeItem("key");
  TakeItem("pen");
  TapSlot("pen");
  Tap("cabinetDoor");
  // The call log is never cleared here, so the two entries are the bare tap before and the pen's
  // refusal now.
  EXPECT_EQ(Calls("cabinetDoor:").size(), 2u);
  EXPECT_EQ(Door("cabinetDoor")->DoorState(), StateEnum::Locked);
  TapSlot("key");
  Tap("cabinetDoor");
  EXPECT_NE(Door("cabinetDoor")->DoorState(), StateEnum::Locked);
  EXPECT_EQ(Held(), Ids{"pen"});
  EXPECT_EQ(Bar()->SelectedItemId(), "");
  // The bar is topped up after the key's slot goes: the pen and twenty placeholders again make 21.
  EXPECT_EQ(Bar()->Buttons().size(), 21u);
  EXPECT_EQ(State("key"), "Unlocked");
  Reload();
  EXPECT_EQ(Held(), Ids{"pen"});
  EXPECT_FALSE(Obj("key")->ActiveInHierarchy());
}

// An item that is not used up walks through its second and third targets, with the saved states that say so;
// the level restarted between any two uses carries on from there.
struct TargetsCase {
  // The name becomes part of the generated test's name, so it may hold only letters, digits and
  // underscores and must differ from case to case.
  const char* name;
  const char* fields;
  std::vector<std::string> doors;        // the door tapped at each use
  // It must be as long as the list of doors, since both are read with the same index, and not
  // empty, since the last entry is read after the loop.
  std::vector<std::string> statesAfter;  // the saved state after each use
};

class ItemTargets : public ItemTest, public ::testing::WithParamInterface<TargetsCase> {};

TEST_P(ItemTargets, UsesAdvanceTheTargetAndTheLastOneUsesTheItemUp) {
  const TargetsCase& c = GetParam();
  LoadLevel({ImageItem("tool", c.fields), LockedDoor("d1", "one"), LockedDoor("d2", "two"), LockedDoor("d3", "three")});
  TakeItem("tool");
  for (size_t i = 0; i < c.doors.size(); ++i) {
    // Reloading before the use makes the current target come from the saved state and not from
    // what the item still had in memory.
    Reload();
    ASSERT_EQ(Held(), Ids{"tool"}) << "use " << i;
    TapSlot("tool");
    // Every other door refuses it.
    for (const char* other : {"d1", "d2", "d3"})
      if (c.doors[i] != other) {
        Tap(other);
      }
    // The refusals must not have moved the item on: before the first use it is still "Open",
    // before a later one it has the state the previous use left. For the third use of ThreeTargets
    // that is "Change3rdId".
    EXPECT_EQ(State("tool"), i == 0 ? "Open" : c.statesAfter[i - 1]) << "use " << i;
    Tap(c.doors[i]);
    EXPECT_NE(Door(c.doors[i])->DoorState(), StateEnum::Locked) << "use " << i;
    EXPECT_EQ(State("tool"), c.statesAfter[i]) << "use " << i;
    bool usedUp = c.statesAfter[i] == "Unlocked";
    EXPECT_EQ(Held().size(), usedUp ? 0u : 1u) << "use " << i;
    // An item with a target left stays selected after its use, so the player could go on to the
    // next door without tapping the slot again.
    if (!usedUp) {
      EXPECT_EQ(Bar()->SelectedItemId(), "tool");
    }
  }
  Reload();
  EXPECT_EQ(Held().size(), c.statesAfter.back() == "Unlocked" ? 0u : 1u);
}

// With two targets the second use goes straight to "Unlocked", skipping "Change3rdId". The last
// case leaves out the consumable field, so the item is used up at its first door and its other two
// targets never count.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemTargets,
    ::testing::Values(
        TargetsCase{"ThreeTargets",
                    R"("_isConsumable": false, "_targetObjectId": "one", "_2ndTargetObjectId": "two", "_3rdTargetObjectId": "three")",
                    {"d1", "d2", "d3"}, {"Change2ndId", "Change3rdId", "Unlocked"}},
        TargetsCase{"SecondTargetOnly", R"("_isConsumable": false, "_targetObjectId": "one", "_2ndTargetObjectId": "two")",
                    {"d1", "d2"}, {"Change2ndId", "Unlocked"}},
        TargetsCase{"ConsumableWhateverItsFurtherTargets",
                    R"("_targetObjectId": "one", "_2ndTargetObjectId": "two", "_3rdTargetObjectId": "three")", {"d1"},
                    {"Unlocked"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemTest, HeldItemsComeBackAfterARestartWithTheirTargetAndWithoutAnyView) {
  LoadLevel({ImageItem("key", ""), ImageItem("rod", R"("_isConsumable": false, "_targetObjectId": "one", "_2ndTargetObjectId": "two")"),
             ImageItem("lying", "")});
  TakeItem("key");
  TakeItem("rod");
  TapSlot("rod");
  // The use is triggered directly, without a door, which is enough to move the rod from target
  // "one" to "two" and save that.
  Get<ItemController>("rod")->ItemInfo()->OnUseItem();
  EXPECT_EQ(State("rod"), "Change2ndId");
  Tap("picture");
  StepSeconds(0.3);
  Reload();
  EXPECT_EQ(Held(), (Ids{"key", "rod"}));
  EXPECT_FALSE(PictureShown());
  EXPECT_TRUE(Obj("lying")->ActiveInHierarchy());
  EXPECT_FALSE(Obj("key")->ActiveInHierarchy());
  // The bar's entry and the item in the room must agree on the restored target. Index 1 is the rod
  // because the order of taking, key then rod, survives the restart.
  EXPECT_EQ(Bar()->Buttons()[1].Consumable->GetTargetObjectId(), "two");
  EXPECT_EQ(Get<ItemController>("rod")->TargetObjectId(), "two");
}

TEST_F(ItemTest, ItemsRestoredBeforeAnyBarListensWaitAndEnterTheBarWhenItIsEnabled) {
  // The key is marked as taken in the save before any scene exists, so it restores as a held item
  // without ever being tapped.
  SaveDataInLevel().AddData("key", StateEnum::Open);
  EscapeEditorUtility::DataSave(false);
  // The bar starts switched off: the item restores first and waits.
  std::string text = SceneOf({BarObjects(), ImageItem("key", "")});
  // The text searched for must match the bar's description to the letter, spaces included. If that
  // description changes, the assertion below stops the test before the insert is tried at an
  // invalid position.
  size_t at = text.find(R"("name": "Bar", "id": "bar",)");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, R"("active": false, )");
  Load(text);
  Step();
  // The waiting list is reached through the class and not through a bar, so it can hold the key
  // while no bar is switched on.
  EXPECT_EQ(InventoryController::SaveItems().size(), 1u);
  Obj("bar")->SetActive(true);
  // No frame is stepped in between: switching the bar on is itself what brings the waiting item
  // in.
  EXPECT_EQ(Held(), Ids{"key"});
  EXPECT_FALSE(Obj("key")->ActiveSelf());
}

TEST_F(ItemTest, AnItemUsedThroughUnlockObjectIsGoneAfterAReload) {
  LoadLevel({ImageItem("coin", R"("_targetObjectId": "slotMachine")"),
             R"({ "name": "Machine", "id": "machine", "rect": { "size": [100, 100] },
                  "components": [ { "type": "Image" }, { "type": "TestTappable", "label": "machine", "id": "slotMachine" },
                                  { "type": "UnlockObject" } ] })"});
  TakeItem("coin");
  TapSlot("coin");
  // The click is handed straight to this component, so the machine's other components get none and
  // the unlocking can only come from here.
  Get<UnlockObject>("machine")->OnPointerClick(PointerEventData{});
  EXPECT_EQ(Calls("machine:"), Ids{"machine:UnLock"});
  EXPECT_TRUE(Held().empty());
  Reload();
  EXPECT_TRUE(Held().empty());
  EXPECT_EQ(State("coin"), "Unlocked");
}

TEST_F(ItemTest, ADeleteItemModuleRestoredOnEveryLoadNeverFailsOnceTheItemHasLeftTheBar) {
  LoadLevel({ImageItem("key", ""),
             R"({ "name": "Gate", "id": "gate", "components": [
                  { "type": "DoorController", "Id": "gate", "_doorState": "Locked" },
                  { "type": "DoorController_DeleteItem", "_itemController": "#key" } ] })"});
  TakeItem("key");
  EXPECT_EQ(Held(), Ids{"key"});
  Door("gate")->UnLock();
  // The module removes the key as the gate opens, so the opening is given time to run before the
  // bar is checked.
  StepSeconds(1.5);
  EXPECT_TRUE(Held().empty());
  EXPECT_EQ(State("key"), "Unlocked");
  // Counting starts at 2 because LoadLevel was the first load. On each one the gate comes back
  // open with its module attached, while the key it names is no longer in the bar; the slot count
  // shows that no placeholder is removed in its stead.
  for (int load = 2; load <= 10; ++load) {
    Reload();
    EXPECT_TRUE(Held().empty()) << "load " << load;
    EXPECT_EQ(Bar()->Buttons().size(), 21u) << "load " << load;
    EXPECT_EQ(State("key"), "Unlocked") << "load " << load;
    EXPECT_EQ(State("gate"), "Open") << "load " << load;
  }
}

TEST_F(ItemTest, AShowModuleRestoredDoesNotBringATakenItemBack) {
  LoadLevel({ImageItem("key", ""),
             R"({ "name": "Drawer", "id": "drawer", "components": [
                  { "type": "DoorController", "Id": "drawer", "_doorState": "Locked" },
                  { "type": "DoorController_ActiveObject", "_target": "#key", "_isActive": true } ] })"});
  Door("drawer")->UnLock();
  StepSeconds(1.5);
  TakeItem("key");
  // Two saved facts now pull in opposite directions: the open drawer's module wants the key shown,
  // the key's own state says it was taken. The taken state has to win, also after the half second
  // given to a late activation.
  Reload();
  StepSeconds(0.5);
  EXPECT_FALSE(Obj("key")->ActiveInHierarchy());
  EXPECT_EQ(Held(), Ids{"key"});
}

TEST_F(ItemTest, TheBarsCanvasOutlivesSceneLoadsUntilALevelWithItsOwnBarOrTheErasingSaveCycle) {
  LoadLevel({ImageItem("key", "")});
  TakeItem("key");
  // This reference turns false once the object is destroyed, which the checks below depend on; a
  // plain pointer would be left dangling.
  Ref<SceneObject> kept(Obj("barCanvas"));
  EXPECT_EQ(kept->GetScene(), engine.Scenes().PersistentScene());
  // A scene without a bar of its own (a level going on in its next scene): the bar and its items are still there.
  world.ActivateBuilt("Title", [](Scene&) {});
  Step(2);
  ASSERT_TRUE(kept);
  EXPECT_EQ(Held(), Ids{"key"});
  EXPECT_EQ(FindInventory(), Bar());
  // A scene with its own bar for the same inventory: that one takes the place of the kept one, and the held item
  // comes back into it from the level store.
  LoadLevel({ImageItem("key", "")});
  EXPECT_FALSE(kept);
  EXPECT_EQ(Obj("barCanvas")->GetScene(), engine.Scenes().PersistentScene());
  // The replaced canvas must leave the list of kept ones too, or there would be two entries here.
  EXPECT_EQ(InventoryControlSystem::GetSavedObjects().size(), 1u);
  EXPECT_EQ(Held(), Ids{"key"});
  EXPECT_EQ(engine.FindAllLive<InventoryController>().size(), 1u);
  // The erasing save cycle takes every kept canvas away.
  EscapeEditorUtility::DataSave(true);
  Step();
  EXPECT_TRUE(InventoryControlSystem::GetSavedObjects().empty());
  EXPECT_TRUE(engine.FindAllLive<InventoryController>().empty());
}

TEST_F(ItemTest, TheBarSlidesOutByItsHeightAndSpacingIgnoresASecondSlideMidwayAndANewItemSlidesItBackIn) {
  LoadLevel({ImageItem("key", "")});
  Transform& bar = Obj("bar")->GetTransform();
  // This is a copy of the resting position, while the transform above is a reference and follows
  // the slide.
  const Vec2 open = bar.AnchoredPosition();
  Bar()->OpenClose();
  StepSeconds(0.15);
  EXPECT_TRUE(Bar()->MenuIsOpening());
  float midway = bar.AnchoredPosition().y - open.y;
  // The bounds are wide on purpose: they only show that the bar is well under way but short of its
  // full 210, whatever the exact curve of the slide.
  EXPECT_GT(midway, 50);
  EXPECT_LT(midway, 160);
  Bar()->OpenClose();  // under way: ignored
  StepSeconds(0.3);
  EXPECT_FALSE(Bar()->MenuIsOpening());
  // Out by the bar's height (200) and its spacing (10), across a horizontal bar.
  EXPECT_FLOAT_EQ(bar.AnchoredPosition().y - open.y, 210);
  EXPECT_FLOAT_EQ(bar.AnchoredPosition().x, open.x);
  TakeItem("key");
  StepSeconds(0.4);
  // The bar must return to exactly where it started, so that repeated slides cannot add up to a
  // drift.
  EXPECT_EQ(bar.AnchoredPosition(), open);
  EXPECT_EQ(Held(), Ids{"key"});
}

TEST_F(ItemTest, The22ndItemIsAppendedAndGrowsTheContentAndRemovingOneBringsItBack) {
  std::vector<std::string> objects;
  for (int i = 0; i < 22; ++i) objects.push_back(ImageItem("i" + std::to_string(i), ""));
  LoadLevel(objects);
  Vec2 before = Obj("content")->GetTransform().SizeDelta();
  // The first 21 items, i0 to i20, each take a placeholder's place. For i21 none is left, so its
  // slot is appended at index 21.
  for (int i = 0; i < 22; ++i) Bar()->AddItem(InventoryEnum::Default, Get<ItemController>("i" + std::to_string(i))->GetItemProperty(), true);
  EXPECT_EQ(Bar()->Buttons().size(), 22u);
  EXPECT_EQ(Bar()->Buttons()[21].ButtonRect()->Name(), "i21");
  // The content grows by one slot of 140 and twice the spacing of 10, 160 in all.
  EXPECT_FLOAT_EQ(Obj("content")->GetTransform().SizeDelta().x - before.x, 140 + 2 * 10);
  // The content is scrolled away first, since otherwise its position would be 0 whether or not the
  // removal resets it.
  Obj("content")->GetTransform().SetAnchoredPosition({-300, 0});
  // Removal takes two calls in this order: the first names the item, the second takes it out.
  Bar()->SelectRemoveItem("i3");
  Bar()->RemoveFromMenu();
  EXPECT_EQ(Bar()->Buttons().size(), 21u);
  EXPECT_EQ(Obj("content")->GetTransform().AnchoredPosition().x, 0);
  // The bar is now down to the 21 slots in view. Taking one more out would leave 20, so a
  // placeholder is added at the end, at index 20.
  Bar()->SelectRemoveItem("i4");
  Bar()->RemoveFromMenu();
  ASSERT_EQ(Bar()->Buttons().size(), 21u);
  EXPECT_EQ(Bar()->Buttons()[20].ButtonRect()->Name(), "null");
  EXPECT_EQ(Held().size(), 20u);
  // The next item takes the placeholder's place.
  Bar()->AddItem(InventoryEnum::Default, Get<ItemController>("i3")->GetItemProperty(), true);
  // The returning item goes to the free place at the end, not back to the fourth slot it had
  // before.
  EXPECT_EQ(Bar()->Buttons()[20].ButtonRect()->Name(), "i3");
}

}  // namespace
}  // namespace zr::test
