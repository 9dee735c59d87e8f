// Copies of objects: fields copied, references inside the copy re-pointed to the copies, references outside
// kept, lifecycle inside the call for active copies.
#include "platform/scene/Clone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/SceneFile.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Lines = std::vector<std::string>;

// "Chest" (TestFields) > "Lid" (TestProbe) and "Hinge"; "Outside" elsewhere in the scene.
class CloneTest : public WorldTest {
 protected:
  SceneObject* outside = nullptr;
  SceneObject* chest = nullptr;
  SceneObject* lid = nullptr;
  FieldsProbe* fields = nullptr;

  // Builds a tree whose component holds references of several kinds: a single object, a component,
  // a list of objects and stored listeners. They lead to the child, to the root itself or to
  // Outside, so comparing pointers after a copy tells which ones were re-pointed.
  void SetUp() override {
    outside = world.Make("Outside");
    world.AddProbe(outside);
    chest = world.Make("Chest");
    chest->SetTag("Inventory");
    chest->GetTransform().SetLocalPosition({1, 2, 3});
    chest->GetTransform().SetLocalEulerAngles({0, 0, 30});
    lid = world.Make("Lid", chest);
    Probe* lidProbe = world.AddProbe(lid);
    world.Make("Hinge", chest);
    fields = chest->AddComponent<FieldsProbe>();
    fields->count = 11;
    fields->text = "gold";
    fields->mode = ProbeMode::Frozen;
    fields->numbers = {9};
    // Differs from the 0 a fresh component holds, so a copy that wrongly carried the field over
    // would show 99.
    fields->runtimeOnly = 99;
    fields->target = Ref<SceneObject>(lid);
    fields->probe = Ref<Probe>(lidProbe);
    // The order matters, since the tests check by index: 0 is a child, 1 lies outside the tree, 2
    // is the root that holds this list, 3 is null.
    fields->objects = {Ref<SceneObject>(lid), Ref<SceneObject>(outside), Ref<SceneObject>(chest), nullptr};
    StoredListener inside;
    inside.target = Ref<SceneObject>(lid);
    inside.component = "TestProbe";
    inside.method = "Ping";
    // Differs from the first listener in its target alone, so both must copy alike except for
    // where they point.
    StoredListener out = inside;
    out.target = Ref<SceneObject>(outside);
    fields->onFire.MutableStored() = {inside, out};
    // Drops the journal lines written while building the scene, so that a test's next Take()
    // returns just what its own calls caused.
    world.Take();
  }
};

TEST_F(CloneTest, InstantiateCopiesFieldsAndRepointsInsideReferencesWhileKeepingOutsideOnes) {
  SceneObject* copy = engine.Instantiate(*chest);
  // These are assertions, not expectations, because the lines below dereference the copy.
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, chest);
  EXPECT_EQ(copy->GetScene(), engine.ActiveScene());
  // With no parent passed, the copy becomes a root of the active scene.
  EXPECT_EQ(copy->Parent(), nullptr);
  EXPECT_EQ(copy->Name(), "Chest");
  EXPECT_EQ(copy->Tag(), "Inventory");
  EXPECT_EQ(copy->GetTransform().LocalPosition(), (Vec3{1, 2, 3}));
  EXPECT_NEAR(copy->GetTransform().LocalEulerAngles().z, 30.0f, 1e-3);
  ASSERT_EQ(copy->ChildCount(), 2u);
  SceneObject* copyLid = copy->FindChild("Lid");
  ASSERT_NE(copyLid, nullptr);
  // Rules out that the lookup returned the original child; otherwise the reference checks below
  // could pass without any re-pointing.
  ASSERT_NE(copyLid, lid);

  auto* f = copy->GetComponent<FieldsProbe>();
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f, fields);
  EXPECT_EQ(f->count, 11);
  EXPECT_EQ(f->text, "gold");
  EXPECT_EQ(f->mode, ProbeMode::Frozen);
  EXPECT_EQ(f->numbers, (std::vector<int>{9}));
  EXPECT_EQ(f->runtimeOnly, 0) << "run-time fields are not scene data";
  EXPECT_EQ(f->target.Get(), copyLid);
  // A reference to a component follows the same rule as one to an object: it must reach the probe
  // on the copied lid, not the probe on the original.
  EXPECT_EQ(f->probe.Get(), copyLid->GetComponent<Probe>());
  ASSERT_EQ(f->objects.size(), 4u);
  EXPECT_EQ(f->objects[0].Get(), copyLid);
  EXPECT_EQ(f->objects[1].Get(), outside);
  // The root being copied counts as inside its own tree, so the reference to chest becomes one to
  // copy.
  EXPECT_EQ(f->objects[2].Get(), copy);
  EXPECT_FALSE(f->objects[3]);
  ASSERT_EQ(f->onFire.StoredCount(), 2u);
  // Listener targets are re-pointed like plain fields: lid becomes copyLid, while Outside stays.
  EXPECT_EQ(f->onFire.Stored(0).target.Get(), copyLid);
  EXPECT_EQ(f->onFire.Stored(1).target.Get(), outside);

  EXPECT_EQ(fields->target.Get(), lid) << "the original is untouched";
  EXPECT_EQ(fields->runtimeOnly, 99);
}

// A copy leaves out what a fresh object has anyway: poses at exactly those values, or away from them, come back
// the same.
TEST_F(CloneTest, PosesAtAndAwayFromAFreshObjectsValuesCopyAlike) {
  struct Pose {
    Vec2 anchorMin, anchorMax, position, size, pivot;
    Vec3 rotation, scale;
  };
  // The first row holds a fresh object's values throughout. The second moves away from them in
  // every field. The third mixes both: its rotation and scale are the fresh ones, its anchors,
  // position, size and pivot are not, and its width is negative.
  const Pose poses[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}, {0.5f, 0.5f}, {0, 0, 0}, {1, 1, 1}},
      {{0, 0}, {1, 1}, {3, -4}, {0, 0}, {0, 1}, {0, 0, 45}, {2, 2, 1}},
      {{0.5f, 0}, {0.5f, 0}, {0, 190}, {-40, 180}, {0.5f, 0}, {0, 0, 0}, {1, 1, 1}},
  };
  for (const Pose& p : poses) {
    SceneObject* panel = world.Make("Panel");
    Transform& t = panel->GetTransform();
    // Panel is a rect and Plain is not, so the copies must also carry which kind of transform they
    // have, even in the first row.
    t.SetRect(true);
    t.SetAnchorMin(p.anchorMin);
    t.SetAnchorMax(p.anchorMax);
    t.SetAnchoredPosition(p.position);
    t.SetSizeDelta(p.size);
    t.SetPivot(p.pivot);
    t.SetLocalEulerAngles(p.rotation);
    t.SetLocalScale(p.scale);
    SceneObject* plain = world.Make("Plain");
    // Plain reuses the row's position as x and y with z at 0; the second row gives (3, -4, 0).
    plain->GetTransform().SetLocalPosition({p.position.x, p.position.y, 0});
    plain->GetTransform().SetLocalEulerAngles(p.rotation);
    plain->GetTransform().SetLocalScale(p.scale);
    // The reference stays valid after this statement because the copy lives on in the scene.
    const Transform& c = engine.Instantiate(*panel)->GetTransform();
    EXPECT_TRUE(c.IsRect());
    EXPECT_EQ(c.AnchorMin(), p.anchorMin);
    EXPECT_EQ(c.AnchorMax(), p.anchorMax);
    EXPECT_EQ(c.AnchoredPosition(), p.position);
    EXPECT_EQ(c.SizeDelta(), p.size);
    EXPECT_EQ(c.Pivot(), p.pivot);
    // Comparing z is enough, as the rows rotate about z alone.
    EXPECT_NEAR(c.LocalEulerAngles().z, p.rotation.z, 1e-3);
    EXPECT_EQ(c.LocalScale(), p.scale);
    const Transform& d = engine.Instantiate(*plain)->GetTransform();
    EXPECT_FALSE(d.IsRect());
    EXPECT_EQ(d.LocalPosition(), (Vec3{p.position.x, p.position.y, 0}));
    EXPECT_NEAR(d.LocalEulerAngles().z, p.rotation.z, 1e-3);
    EXPECT_EQ(d.LocalScale(), p.scale);
  }
}

TEST_F(CloneTest, ActiveCopyIsCreatedInsideTheCallAndStartsNextFrame) {
  SceneObject* copy = engine.Instantiate(*chest);
  // Chest has no TestProbe, so the lines come from the lid's copy. Start is absent because it
  // waits for the next frame.
  EXPECT_EQ(world.Take(), (Lines{"Lid:Create", "Lid:Enable"}));
  EXPECT_TRUE(copy->FindChild("Lid")->GetComponent<Probe>()->IsCreated());
  world.Step();
  // SetUp runs no frame, so the original lid's Start was still pending too: one for it and one for
  // the copy make 2.
  EXPECT_EQ(world.journal.Count("Lid:Start"), 2u) << "the original's and the copy's";
}

TEST_F(CloneTest, CopyOfAnInactiveTemplateIsInactiveAndCreatedOnlyWhenActivated) {
  chest->SetActive(false);
  // Discards what deactivating the original wrote.
  world.Take();
  // The parent is active, so it is the copy's own flag that holds back its lifecycle.
  SceneObject* parent = world.Make("Shelf");
  SceneObject* copy = engine.Instantiate(*chest, parent);
  EXPECT_EQ(copy->Parent(), parent);
  EXPECT_FALSE(copy->ActiveSelf());
  EXPECT_TRUE(world.Take().empty());
  copy->SetActive(true);
  // The original lid was already created, yet the copy runs Create itself: that state is not
  // copied.
  EXPECT_EQ(world.Take(), (Lines{"Lid:Create", "Lid:Enable"}));
}

TEST_F(CloneTest, DisabledComponentsAndInactiveChildrenStaySoInTheCopy) {
  lid->GetComponent<Probe>()->SetEnabled(false);
  chest->FindChild("Hinge")->SetActive(false);
  world.Take();
  SceneObject* copy = engine.Instantiate(*chest);
  // A disabled component on an active object is still created; what it misses is Enable. On an
  // inactive object both wait.
  EXPECT_EQ(world.Take(), (Lines{"Lid:Create"}));
  EXPECT_FALSE(copy->FindChild("Lid")->GetComponent<Probe>()->Enabled());
  EXPECT_FALSE(copy->FindChild("Hinge")->ActiveSelf());
}

TEST_F(CloneTest, ReferenceToAGoneOutsideObjectCopiesAsNull) {
  engine.Destroy(outside);
  SceneObject* copy = engine.Instantiate(*chest);
  auto* f = copy->GetComponent<FieldsProbe>();
  // The dead entry keeps its slot as null, so the entries after it do not shift.
  EXPECT_FALSE(f->objects[1]);
  EXPECT_EQ(f->objects[0].Get(), copy->FindChild("Lid"));
}

TEST_F(CloneTest, CloneObjectTreeBelongsToNoSceneAndRunsNoLifecycle) {
  auto tree = CloneObjectTree(*chest);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->GetScene(), nullptr);
  // Chest itself is active; a tree in no scene still does not count as active in the hierarchy.
  EXPECT_FALSE(tree->ActiveInHierarchy());
  EXPECT_TRUE(world.Take().empty());
  // Re-pointing belongs to the copying itself and needs no scene.
  EXPECT_EQ(tree->GetComponent<FieldsProbe>()->target.Get(), tree->FindChild("Lid"));
}

TEST_F(CloneTest, PrefabTemplateFromAFileIsCopiedIntoTheSceneAndStaysUnchanged) {
  TempFolder folder;
  AssetStore assets(folder.Root());
  // The id "#tooth" is used before the object that defines it appears, so references have to be
  // resolved after the objects are read.
  folder.Write("prefabs/key.json", R"({ "objects": [ { "name": "Key", "id": "key", "components": [
      { "type": "TestFields", "count": 2, "target": "#tooth" } ],
      "children": [ { "name": "Tooth", "id": "tooth", "components": [ { "type": "TestProbe" } ] } ] } ] })");
  auto prefab = LoadPrefabFile(assets, "prefabs/key.json");
  ASSERT_TRUE(prefab.Ok()) << prefab.ErrorMessage();
  // A plain pointer into the object that prefab holds, so prefab must outlive its use.
  SceneObject* templ = prefab.Value().get();
  EXPECT_EQ(templ->GetScene(), nullptr);

  SceneObject* first = engine.Instantiate(*templ);
  SceneObject* second = engine.Instantiate(*templ);
  // One Create per copy; a third would mean that the template's own probe had run.
  EXPECT_EQ(world.journal.Count("Tooth:Create"), 2u);
  // Changing one copy must reach neither the template nor its sibling, which both keep the 2 from
  // the file.
  first->GetComponent<FieldsProbe>()->count = 5;
  EXPECT_EQ(templ->GetComponent<FieldsProbe>()->count, 2);
  EXPECT_EQ(second->GetComponent<FieldsProbe>()->count, 2);
  EXPECT_EQ(first->GetComponent<FieldsProbe>()->target.Get(), first->FindChild("Tooth"));
  EXPECT_EQ(second->GetComponent<FieldsProbe>()->target.Get(), second->FindChild("Tooth"));
  EXPECT_FALSE(templ->GetComponent<Probe>()) << "the template's own probe is on its child";
  EXPECT_FALSE(templ->FindChild("Tooth")->GetComponent<Probe>()->IsCreated());
}

TEST_F(CloneTest, PrefabFileWithTwoRootsIsRejected) {
  TempFolder folder;
  AssetStore assets(folder.Root());
  folder.Write("prefabs/two.json", R"({ "objects": [ { "name": "A" }, { "name": "B" } ] })");
  auto prefab = LoadPrefabFile(assets, "prefabs/two.json");
  ASSERT_FALSE(prefab.Ok());
  // A second root fails the whole load instead of being dropped, and the message starts with the
  // path of the file.
  EXPECT_EQ(prefab.ErrorMessage(), "prefabs/two.json: a prefab has exactly one root object");
}

}  // namespace
}  // namespace zr::test
