// The multicast callback list: append, remove the last equal pair, snapshot raises, gone targets skipped.
#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Lines = std::vector<std::string>;

// The bodies are empty because the tests use Open and Close only to build keys. The callback that
// runs is whatever was subscribed with the key, never these methods.
struct Target {
  void Open() {}
  void Close() {}
};

class EventTest : public ::testing::Test {
 protected:
  Target a, b;
  Lines heard;
  Event<int> event;

  // Each callback appends its own name and the raised value to heard, so Say("a") under Raise(1)
  // writes "a1". It takes who by copy, since the string passed in is gone by the time the event is
  // raised.
  std::function<void(int)> Say(const std::string& who) {
    return [this, who](int v) { heard.push_back(who + std::to_string(v)); };
  }
};

TEST_F(EventTest, ListenersRunInSubscribeOrderAndDuplicatesRunTwice) {
  event.Raise(0);
  EXPECT_TRUE(heard.empty()) << "no subscribers, nothing happens";
  event.Subscribe(MemberKey(&a, &Target::Open), Say("a"));
  event.Subscribe(MemberKey(&b, &Target::Open), Say("b"));
  // This key equals the first one, yet it gets a place of its own: the list does not merge equal
  // pairs.
  event.Subscribe(MemberKey(&a, &Target::Open), Say("a"));
  event.Raise(1);
  EXPECT_EQ(heard, (Lines{"a1", "b1", "a1"}));
  EXPECT_EQ(event.Count(), 3u);
}

TEST_F(EventTest, UnsubscribeRemovesTheLastEqualPairOnly) {
  event.Subscribe(MemberKey(&a, &Target::Open), Say("a-first"));
  event.Subscribe(MemberKey(&b, &Target::Open), Say("b"));
  // The label differs from "a-first" although the key is the same, so the raise below shows which
  // of the two equal entries was taken out.
  event.Subscribe(MemberKey(&a, &Target::Open), Say("a-second"));
  event.Subscribe(MemberKey(&a, &Target::Close), Say("a-close"));

  EXPECT_TRUE(event.Unsubscribe(MemberKey(&a, &Target::Open)));
  event.Raise(1);
  EXPECT_EQ(heard, (Lines{"a-first1", "b1", "a-close1"}));

  // The second call reaches the remaining equal entry, "a-first". After that only the Close entry
  // is left for this target, and it must not match an Open key.
  EXPECT_TRUE(event.Unsubscribe(MemberKey(&a, &Target::Open)));
  EXPECT_FALSE(event.Unsubscribe(MemberKey(&a, &Target::Open))) << "no equal pair left";
  EXPECT_FALSE(event.Unsubscribe(MemberKey(&b, &Target::Close))) << "same target, other operation";
  heard.clear();
  event.Raise(2);
  EXPECT_EQ(heard, (Lines{"b2", "a-close2"}));
}

// A level exit: every listener leaves in the order it came. Removed places are closed once they are half of the
// list; at every step the rest run in their order, the count is what is left, a key equal to nothing (not even
// to a closed place) removes nothing, and a listener added in between comes last.
TEST_F(EventTest, ListenersLeavingInTheOrderTheyCameKeepTheOrderOfTheRest) {
  // Sized once and never grown, because the keys hold addresses of elements and a reallocation
  // would move them.
  std::vector<Target> targets(8);
  for (size_t i = 0; i < targets.size(); ++i)
    event.Subscribe(MemberKey(&targets[i], &Target::Open), Say("t" + std::to_string(i) + ":"));
  // Raises with 0, hence the ":0" at the end of each expected line. Comparing Count() with the
  // number of lines works because each listener here writes exactly one line per raise.
  auto expect = [&](Lines lines) {
    heard.clear();
    event.Raise(0);
    EXPECT_EQ(heard, lines);
    EXPECT_EQ(event.Count(), lines.size());
  };
  // Three of eight places are removed, which is under half, so the checks that follow run against
  // a list that still has gaps at its front.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(event.Unsubscribe(MemberKey(&targets[i], &Target::Open)));
  EXPECT_FALSE(event.Unsubscribe(ListenerKey{})) << "a removed place is no listener";
  EXPECT_FALSE(event.Unsubscribe(MemberKey(&targets[0], &Target::Open))) << "removed once only";
  expect({"t3:0", "t4:0", "t5:0", "t6:0", "t7:0"});
  // The target that once came first is subscribed again and has to run last: it must not slip back
  // into its old place.
  event.Subscribe(MemberKey(&targets[0], &Target::Open), Say("again:"));
  // The list now has nine places, and this removal makes four gaps, still under half. The next one
  // makes five of nine and crosses the limit.
  EXPECT_TRUE(event.Unsubscribe(MemberKey(&targets[3], &Target::Open)));
  EXPECT_TRUE(event.Unsubscribe(MemberKey(&targets[4], &Target::Open)));  // more than half removed: closed
  expect({"t5:0", "t6:0", "t7:0", "again:0"});
  // An equal pair now stands at both ends of the list. Removing one must take the new entry at the
  // end and leave "t5:" in front.
  event.Subscribe(MemberKey(&targets[5], &Target::Open), Say("t5-second:"));
  EXPECT_TRUE(event.Unsubscribe(MemberKey(&targets[5], &Target::Open))) << "the later of two equal ones";
  expect({"t5:0", "t6:0", "t7:0", "again:0"});
  for (size_t i = 5; i < 8; ++i) EXPECT_TRUE(event.Unsubscribe(MemberKey(&targets[i], &Target::Open)));
  EXPECT_TRUE(event.Unsubscribe(MemberKey(&targets[0], &Target::Open)));
  expect({});
  EXPECT_TRUE(event.Empty());

  // Removed during a raise with places already removed: this raise still runs it, the next does not.
  event.Subscribe(MemberKey(&targets[1], &Target::Open), Say("x:"));
  event.Subscribe(MemberKey(&targets[2], &Target::Open), Say("y:"));
  // This listener removes "z:", which stands behind it in the same raise. With "x:" already gone,
  // that makes two gaps in four places, so the limit of half is reached while the raise is still
  // walking its listeners.
  event.Subscribe(MemberKey(&targets[4], &Target::Close), [&](int v) {
    heard.push_back("w:" + std::to_string(v));
    event.Unsubscribe(MemberKey(&targets[3], &Target::Open));
  });
  event.Subscribe(MemberKey(&targets[3], &Target::Open), Say("z:"));
  EXPECT_TRUE(event.Unsubscribe(MemberKey(&targets[1], &Target::Open)));
  heard.clear();
  event.Raise(1);
  EXPECT_EQ(heard, (Lines{"y:1", "w:1", "z:1"}));
  // The listener "w:" runs again here and asks to remove "z:" a second time. Nothing matches, so
  // the list stays at two.
  expect({"y:0", "w:0"});
}

TEST_F(EventTest, KeysAreEqualOnlyForTheSameTargetAndOperation) {
  EXPECT_EQ(MemberKey(&a, &Target::Open), MemberKey(&a, &Target::Open));
  EXPECT_NE(MemberKey(&a, &Target::Open), MemberKey(&a, &Target::Close));
  EXPECT_NE(MemberKey(&a, &Target::Open), MemberKey(&b, &Target::Open));
  EXPECT_EQ((ListenerKey{&a, "tag"}), (ListenerKey{&a, "tag"}));
  // An event without arguments that never had a subscriber answers false as well.
  EXPECT_FALSE(Event<>().Unsubscribe(ListenerKey{&a, "tag"}));
}

// One change made in the middle of a raise, with the lines expected from that raise (value 1) and
// from the one after it (value 2).
struct SnapshotCase {
  const char* name;
  // Runs inside the first listener during the first raise.
  std::function<void(Event<int>&, Lines& heard)> during;
  Lines first, second;
};
// GoogleTest finds this by overload lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const SnapshotCase& c, std::ostream* os) { *os << c.name; }

class EventSnapshot : public EventTest, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(EventSnapshot, ChangesDuringARaiseAffectOnlyLaterRaises) {
  const SnapshotCase& c = GetParam();
  bool done = false;
  event.Subscribe(ListenerKey{nullptr, "x"}, [&](int v) {
    heard.push_back("x" + std::to_string(v));
    // The flag is set before the change runs, because a nested raise calls this listener again and
    // would otherwise recurse without end. It also keeps the second raise from repeating the
    // change.
    if (!done) {
      done = true;
      c.during(event, heard);
    }
  });
  event.Subscribe(ListenerKey{nullptr, "y"}, Say("y"));
  event.Subscribe(ListenerKey{nullptr, "z"}, Say("z"));
  event.Raise(1);
  EXPECT_EQ(heard, c.first);
  heard.clear();
  event.Raise(2);
  EXPECT_EQ(heard, c.second);
}

// In the nested case the inner raise runs to its end before the outer one goes on: x1, then x9,
// y9, z9, and only then y1 and z1.
INSTANTIATE_TEST_SUITE_P(
    Event, EventSnapshot,
    ::testing::Values(
        SnapshotCase{"Subscribe",
                     [](Event<int>& e, Lines& heard) {
                       e.Subscribe(ListenerKey{nullptr, "n"}, [&heard](int v) { heard.push_back("n" + std::to_string(v)); });
                     },
                     {"x1", "y1", "z1"},
                     {"x2", "y2", "z2", "n2"}},
        SnapshotCase{"UnsubscribeLater", [](Event<int>& e, Lines&) { e.Unsubscribe(ListenerKey{nullptr, "z"}); },
                     {"x1", "y1", "z1"}, {"x2", "y2"}},
        SnapshotCase{"UnsubscribeSelf", [](Event<int>& e, Lines&) { e.Unsubscribe(ListenerKey{nullptr, "x"}); },
                     {"x1", "y1", "z1"}, {"y2", "z2"}},
        SnapshotCase{"Clear", [](Event<int>& e, Lines&) { e.Clear(); }, {"x1", "y1", "z1"}, {}},
        SnapshotCase{"NestedRaise", [](Event<int>& e, Lines&) { e.Raise(9); }, {"x1", "x9", "y9", "z9", "y1", "z1"},
                     {"x2", "y2", "z2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventTest, UnsubscribingALaterListenerDuringARaiseStillRunsItThisTime) {
  // All three keys share one target and differ in the tag alone, so each removal has to pick its
  // entry by the tag.
  event.Subscribe(ListenerKey{&a, "x"}, [&](int v) {
    heard.push_back("x" + std::to_string(v));
    event.Unsubscribe(ListenerKey{&a, "z"});
    event.Unsubscribe(ListenerKey{&a, "x"});
  });
  event.Subscribe(ListenerKey{&a, "y"}, Say("y"));
  event.Subscribe(ListenerKey{&a, "z"}, Say("z"));
  event.Raise(1);
  EXPECT_EQ(heard, (Lines{"x1", "y1", "z1"}));
  heard.clear();
  event.Raise(2);
  EXPECT_EQ(heard, (Lines{"y2"}));
}

TEST(EventTargets, ListenersOfGoneOrFreedObjectsAreSkippedAndPlainOnesAlwaysRun) {
  TestWorld world;
  Probe* alive = world.MakeProbed("Alive");
  Probe* doomed = world.MakeProbed("Doomed");
  Lines heard;
  Event<const std::string&> said;
  // The weak pointer passed last is what the event checks before a call. The callback itself goes
  // through the raw p, so it relies on being skipped once the probe is gone.
  for (Probe* p : {alive, doomed})
    said.Subscribe(MemberKey(p, &Probe::Ping), [&heard, p](const std::string& s) { heard.push_back(p->Label() + s); },
                   p->weak_from_this());
  // Subscribed without a weak pointer, so there is nothing to check and it runs on each raise. A
  // null target in the key does not make it count as gone.
  said.Subscribe(ListenerKey{nullptr, "plain"}, [&heard](const std::string& s) { heard.push_back("plain" + s); });
  {
    auto loose = std::make_shared<Probe>();
    said.Subscribe(ListenerKey{loose.get(), "loose"}, [&heard](const std::string& s) { heard.push_back("loose" + s); },
                   loose->weak_from_this());
  }  // freed without ever being in a scene
  // Passing an empty weak pointer is therefore not the same as passing none: this listener is
  // skipped while "plain" runs.
  said.Subscribe(ListenerKey{nullptr, "empty"}, [&heard](const std::string& s) { heard.push_back("empty" + s); },
                 std::weak_ptr<const EngineObject>{});  // tracked, but never had a live object

  // The first raise comes before any step, so a destroyed probe must be skipped from the Destroy
  // call on. The second raise checks the same after a frame has passed.
  world.engine.Destroy(doomed);
  said.Raise("!");
  EXPECT_EQ(heard, (Lines{"Alive!", "plain!"}));
  world.Step();
  heard.clear();
  said.Raise("?");
  EXPECT_EQ(heard, (Lines{"Alive?", "plain?"}));
}

}  // namespace
}  // namespace zr::test
