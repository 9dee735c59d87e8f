/*
 * Checks the type registry by the names that scene files give to gimmick components. The names are
 * looked up and created directly, then fields of fresh components are read back as JSON text and
 * compared with their expected defaults. The defaults of a record are read from a list inside a
 * component of a loaded scene. The tests without a scene register the types themselves before they
 * touch the registry.
 */
#include <gtest/gtest.h>

#include "GimmickWorld.h"

namespace zr::test {
namespace {

TEST(GimmickRegistration, EveryComponentTypeIsRegisteredForScenes) {
  RegisterGimmickTestTypes();
  for (const char* name :
       {"UniqueId", "OrderedLoadActive", "DoorController", "DoorController_ActiveObject",
        "DoorController_DelayedActiveObject", "DoorController_ActiveObjectMultiple", "DoorController_ActiveBackButton",
        "DoorController_ChangePriorityActiveObject", "DoorController_FadeImage", "DoorController_DelayedFadeImage",
        "DoorController_PlaySound", "DoorController_DelayedPlaySound", "DoorController_Video", "DoorController_Cutscene",
        "DoorController_MoveImageLookPos", "DoorController_DelayedMoveImageLookPos", "DoorController_SlideImage",
        "DoorController_GetItem", "DoorController_DeleteItem", "DoorController_Destroy", "DoorController_Exit",
        "DoorController_Unlock", "DoorController_SetEvent", "DoorController_Anim", "TapEvent", "TapEvent_Switch",
        "EventButton", "ActionController", "UnlockObject", "ButtonClick"}) {
    // A missing name ends the test here, because the next check reads through info. Finding the
    // entry is not enough: a component must also come out of it.
    const TypeInfo* info = TypeRegistry::Instance().Find(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(info->kind, TypeKind::Component) << name;
    EXPECT_NE(TypeRegistry::Instance().CreateComponent(name), nullptr) << name;
  }
  // This name must be found too, but under TypeKind::Record, so no component is created from it.
  const TypeInfo* record = TypeRegistry::Instance().Find("ActionItemProperty");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->kind, TypeKind::Record);
}

TEST(GimmickRegistration, FieldsKeepTheirConstructorDefaults) {
  RegisterGimmickTestTypes();
  struct Row {
    const char* type;
    const char* field;
    // Text exactly as ReadComponentField gives it: strings keep their quotes, an unset reference
    // is null, an empty list is [] and a float keeps its decimal, so 1 would not match 1.0.
    const char* json;
  };
  const Row rows[] = {
      {"DoorController", "Id", "\"\""},
      {"DoorController", "Mode", "\"Rotate\""},
      {"DoorController", "Time", "1.0"},
      {"DoorController", "_doorState", "\"Locked\""},
      {"DoorController", "_isAutoOpening", "true"},
      {"DoorController", "_progressId", "0"},
      {"DoorController", "_tapEvent", "null"},
      {"DoorController_ActiveObject", "_isActive", "false"},
      {"DoorController_ActiveObject", "_priority", "0"},
      {"DoorController_ActiveObject", "_isFade", "false"},
      {"DoorController_DelayedActiveObject", "_target", "null"},
      {"DoorController_DelayedActiveObject", "_waitStart", "0.0"},
      {"DoorController_FadeImage", "_isFadeIn", "true"},
      {"DoorController_FadeImage", "_fadeInTime", "0.5"},
      {"DoorController_FadeImage", "_waitTime", "0.5"},
      {"DoorController_FadeImage", "_isFadeOut", "true"},
      {"DoorController_FadeImage", "_fadeOutTime", "0.5"},
      {"DoorController_DelayedFadeImage", "_fadeInTime", "0.5"},
      {"DoorController_DelayedFadeImage", "_startWait", "0.0"},
      {"DoorController_Anim", "_animStateName", "\"\""},
      {"TapEvent", "_isSaveCurrentState", "true"},
      {"TapEvent", "_isDisableSelfIfTapped", "false"},
      {"TapEvent", "_isSwitchState", "false"},
      {"TapEvent", "_state", "\"Close\""},
      {"TapEvent_Switch", "_isOpenDefault", "false"},
      {"ActionController", "_isOneTime", "true"},
      {"ActionController", "_ConditionElementsObjects", "[]"},
      {"UniqueId", "uniqueId", "\"\""},
  };
  for (const Row& row : rows) {
    // Each row gets a new component, so a value read here cannot come from a scene or from an
    // earlier row.
    auto component = TypeRegistry::Instance().CreateComponent(row.type);
    ASSERT_NE(component, nullptr) << row.type;
    auto value = ReadComponentField(*component, row.field);
    ASSERT_TRUE(value) << row.type << "." << row.field << ": " << value.ErrorMessage();
    EXPECT_EQ(value.Value(), row.json) << row.type << "." << row.field;
  }
}

// The empty {} still yields one record in the list, with its absent fields filled in: no object,
// and state number 1 rather than 0.
TEST_F(GimmickTest, ConditionRecordsDefaultToStateNumberOne) {
  Load(SceneOf({R"({ "name": "Watch", "id": "watch", "components": [ { "type": "ActionController",
                     "_ConditionElementsObjects": [ {} ] } ] })"}));
  auto value = ReadComponentField(*Obj("watch")->ComponentAt(0), "_ConditionElementsObjects");
  ASSERT_TRUE(value);
  EXPECT_EQ(value.Value(), R"([{"_conditionObject":null,"_stateNumber":1}])");
}

}  // namespace
}  // namespace zr::test
