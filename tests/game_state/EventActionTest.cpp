/*
 * Exercises the static event bus: what a raise hands on, which listeners it reaches, and what
 * happens when the list changes during a raise. BusListener turns what it receives into lines of
 * text, so one comparison covers order, arguments and number of calls. The Bus fixture puts such a
 * listener on an object, where OnEnable subscribes it; tests that bring their own lambdas disable
 * it before raising, so that only those remain on the event. The bus outlives the engine, which is
 * why the fixture clears it around each test.
 */
#include <gtest/gtest.h>

#include "GameStateFixture.h"

namespace zr::test {
namespace {

// A component that listens to every event of the bus while enabled and records what reached it.
class BusListener : public Component {
 public:
  std::vector<std::string> got;

  void OnEnable() override {
    Listen(EventAction::Action, this, &BusListener::OnAction);
    Listen(EventAction::ActionOpen, this, &BusListener::OnActionOpen);
    Listen(EventAction::Drag, this, &BusListener::OnDrag);
    Listen(EventAction::Hide, this, &BusListener::OnHide);
    Listen(EventAction::EnteredPassword, this, &BusListener::OnPassword);
    Listen(EventAction::ShowPswPanel, this, &BusListener::OnShowPanel);
    Listen(EventAction::Save, this, &BusListener::OnSaveData);
  }
  // Must name the same event and method pairs as OnEnable: the bus accepts a pair twice, so one
  // left subscribed here would run twice after the next enable.
  void OnDisable() override {
    Unlisten(EventAction::Action, this, &BusListener::OnAction);
    Unlisten(EventAction::ActionOpen, this, &BusListener::OnActionOpen);
    Unlisten(EventAction::Drag, this, &BusListener::OnDrag);
    Unlisten(EventAction::Hide, this, &BusListener::OnHide);
    Unlisten(EventAction::EnteredPassword, this, &BusListener::OnPassword);
    Unlisten(EventAction::ShowPswPanel, this, &BusListener::OnShowPanel);
    Unlisten(EventAction::Save, this, &BusListener::OnSaveData);
  }

  void OnAction(const std::string& key, const EventAction::OptionalText& value, const EventAction::OptionalText& option) {
    got.push_back("Action " + key + " " + value.value_or("<none>") + " " + option.value_or("<none>"));
  }
  void OnActionOpen(const std::string& key, const EventAction::Callback& callback) {
    got.push_back("ActionOpen " + key + (callback ? " with callback" : " without callback"));
    // An event may carry an empty callback, which must not be called. Running a filled one shows
    // that the caller's own function arrived.
    if (callback) callback();
  }
  void OnDrag(Vec3 v) {
    // The casts cut off decimals, which keeps the text short and loses nothing for the whole
    // numbers used here: {1, -2, 3} gives "1,-2,3".
    got.push_back("Drag " + std::to_string(int(v.x)) + "," + std::to_string(int(v.y)) + "," + std::to_string(int(v.z)));
  }
  void OnHide(bool flag) { got.push_back(std::string("Hide ") + (flag ? "true" : "false")); }
  void OnPassword(const std::string& text) { got.push_back("EnteredPassword " + text); }
  void OnShowPanel(const std::string& id) { got.push_back("ShowPswPanel " + id); }
  void OnSaveData() { got.push_back("Save"); }
};

class Bus : public GameStateTest {
 protected:
  BusListener* listener = nullptr;
  void SetUp() override {
    // The base SetUp has to run first: it clears the bus, which would drop the new subscriptions,
    // and makes the scene in which the object is created.
    GameStateTest::SetUp();
    // The component is enabled as soon as it is added, so tests can raise events without an engine
    // step.
    listener = engine.CreateObject("Panel")->AddComponent<BusListener>();
  }
};

TEST_F(Bus, EveryOperationRaisesItsEventWithItsArguments) {
  int callbacks = 0;
  EventAction::SetEvent("door01");
  EventAction::SetEvent("door01", "open", "fast");
  EventAction::SetEvent("door01", std::nullopt, std::nullopt);
  EventAction::SetEvent("金庫", [&] { ++callbacks; });
  // The explicit type selects the callback overload, so ActionOpen is raised even though there is
  // nothing to call back.
  EventAction::SetEvent("box", EventAction::Callback{});
  EventAction::SetDrag(Vec3{1, -2, 3});
  // Takes no argument; the event's flag is false.
  EventAction::HideElement();
  EventAction::EnterPassword("1234");
  EventAction::ShowPasswordPanel("psw_1");
  EventAction::OnSave();
  EXPECT_EQ(listener->got, (std::vector<std::string>{
                               "Action door01 <none> <none>",
                               "Action door01 open fast",
                               "Action door01 <none> <none>",
                               "ActionOpen 金庫 with callback",
                               "ActionOpen box without callback",
                               "Drag 1,-2,3",
                               "Hide false",
                               "EnteredPassword 1234",
                               "ShowPswPanel psw_1",
                               "Save",
                           }));
  EXPECT_EQ(callbacks, 1);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Bus, EmptyKeyLogsAndRaisesNothingButOtherOperationsDoNotCheck) {
  EventAction::SetEvent("");
  EventAction::SetEvent("", "open", "x");
  // The check comes before the raise in this overload too, so neither the event nor the callback
  // runs.
  EventAction::SetEvent("", [] { FAIL() << "callback of a dropped raise"; });
  EXPECT_TRUE(listener->got.empty());
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Id cannot be null", "Id cannot be null", "Id cannot be null"}));

  EventAction::ShowPasswordPanel("");
  EventAction::EnterPassword("");
  EXPECT_EQ(listener->got, (std::vector<std::string>{"ShowPswPanel ", "EnteredPassword "}));
  // Still the three errors from above: the password operations pass an empty text on without
  // logging.
  EXPECT_EQ(Errors().size(), 3u);
}

TEST_F(Bus, DisabledInactiveAndDestroyedComponentsAreNotReached) {
  struct Case {
    const char* name;
    std::function<void(BusListener*)> switchOff;
    std::function<void(BusListener*)> switchOn;
  };
  const Case cases[] = {
      {"component disabled", [](BusListener* l) { l->SetEnabled(false); }, [](BusListener* l) { l->SetEnabled(true); }},
      {"object inactive", [](BusListener* l) { l->Owner()->SetActive(false); },
       [](BusListener* l) { l->Owner()->SetActive(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    listener->got.clear();
    c.switchOff(listener);
    EventAction::SetEvent("door01");
    EventAction::OnSave();
    EXPECT_TRUE(listener->got.empty());
    c.switchOn(listener);
    // One raise after switching on again is enough to reveal a doubled subscription, because it
    // would leave two "Save" lines.
    EventAction::OnSave();
    // Re-enabled: subscribed once again, not twice.
    EXPECT_EQ(listener->got, std::vector<std::string>{"Save"});
  }
  listener->got.clear();
  // Teardown waits for the next Step, yet the object must already be unreachable for a raise made
  // in between.
  engine.Destroy(listener->Owner());
  EventAction::OnSave();
  EXPECT_TRUE(listener->got.empty());
  engine.Step(1.0 / 60);  // teardown unsubscribes
  EXPECT_EQ(EventAction::Save.Count(), 0u);
}

TEST_F(Bus, RaiseRunsOnTheListAsItWasWhenItBegan) {
  std::vector<std::string> ran;
  // These keys have no owning object, so the tag alone tells them apart.
  ListenerKey late{nullptr, "late"};
  ListenerKey second{nullptr, "second"};
  // The first listener adds a listener and removes the second one during the raise.
  EventAction::ShowPswPanel.Subscribe({nullptr, "first"}, [&](const std::string& id) {
    ran.push_back("first " + id);
    EventAction::ShowPswPanel.Subscribe(late, [&](const std::string& i) { ran.push_back("late " + i); });
    EventAction::ShowPswPanel.Unsubscribe(second);
  });
  EventAction::ShowPswPanel.Subscribe(second, [&](const std::string& id) { ran.push_back("second " + id); });
  listener->SetEnabled(false);

  EventAction::ShowPasswordPanel("a");
  EXPECT_EQ(ran, (std::vector<std::string>{"first a", "second a"}));
  ran.clear();
  // During this raise the first listener subscribes "late" a second time, but the list was taken
  // before that and holds it once, so "late b" appears once.
  EventAction::ShowPasswordPanel("b");
  EXPECT_EQ(ran, (std::vector<std::string>{"first b", "late b"}));
}

TEST_F(Bus, SamePairTwiceRunsTwiceAndUnsubscribeRemovesTheLastOne) {
  listener->SetEnabled(false);
  std::vector<int> ran;
  ListenerKey key{listener, "tagged"};
  EventAction::Hide.Subscribe(key, [&](bool) { ran.push_back(1); });
  EventAction::Hide.Subscribe({listener, "other"}, [&](bool) { ran.push_back(2); });
  EventAction::Hide.Subscribe(key, [&](bool) { ran.push_back(3); });
  EventAction::HideElement();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  ran.clear();
  // The key stands for entries 1 and 3. Removing the latest leaves {1, 2}; removing the earliest
  // would leave {2, 3}.
  EXPECT_TRUE(EventAction::Hide.Unsubscribe(key));
  EventAction::HideElement();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // A raise without subscribers does nothing.
  EventAction::ClearAll();
  EventAction::HideElement();
  EventAction::SetEvent("door");
  // The two entries are those from before ClearAll; neither raise added one.
  EXPECT_EQ(ran.size(), 2u);
}

}  // namespace
}  // namespace zr::test
