#include <gtest/gtest.h>

#include "game_state/EscapeEditorUtility.h"
#include "game_state/StateEnum.h"

namespace zr::test {
namespace {

struct NamedState {
  StateEnum value;
  int number;
  const char* name;
};

const NamedState kStates[] = {
    {StateEnum::Locked, -1, "Locked"},           {StateEnum::Close, 0, "Close"},
    {StateEnum::Open, 1, "Open"},                {StateEnum::InProcess, 2, "InProcess"},
    {StateEnum::Unlocked, 3, "Unlocked"},        {StateEnum::LockAnotherProgress, 4, "LockAnotherProgress"},
    {StateEnum::Change2ndId, 5, "Change2ndId"},  {StateEnum::Change3rdId, 6, "Change3rdId"},
};

TEST(StateEnum, EveryDeclaredValueHasItsNumberAndIsStoredByName) {
  for (const auto& s : kStates) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(static_cast<int32_t>(s.value), s.number);
    Result<std::string> text = EscapeEditorUtility::ToStringFromStateEnum(s.value);
    ASSERT_TRUE(text.Ok());
    EXPECT_EQ(text.Value(), s.name);
    // The name and the decimal text both read back as the value.
    EXPECT_EQ(TryParseStateEnum(s.name), s.value);
    EXPECT_EQ(TryParseStateEnum(std::to_string(s.number)), s.value);
    // Scene files use the same names.
    EXPECT_STREQ(EnumToName(s.value), s.name);
  }
  EXPECT_EQ(DescribeEnum(StateEnum{}).size(), std::size(kStates));
}

TEST(StateEnum, ValueOutsideTheDeclaredRangeIsAnInvalidOperation) {
  for (int v : {-2, 7, 100}) {
    Result<std::string> text = EscapeEditorUtility::ToStringFromStateEnum(static_cast<StateEnum>(v));
    ASSERT_FALSE(text.Ok()) << v;
    EXPECT_EQ(text.ErrorMessage(),
              "ToStringFromStateEnum : " + std::to_string(v) + " is not a StateEnum value (invalid operation)");
  }
}

TEST(StateEnum, LenientParseRefusesEverythingButExactNamesAndDeclaredNumbers) {
  // Case, spaces, signs and numbers of no declared value are not states: they count as no saved state
  // (a stored "7" adopted as a state would make the object's next save fail).
  for (const char* text : {"", "open", "OPEN", " Open", "Open ", "1 ", " 1", "+1", "7", "-2", "1.0", "0x1",
                           "Open,Close", "99999999999", "開く"}) {
    EXPECT_EQ(TryParseStateEnum(std::string_view(text)), std::nullopt) << '"' << text << '"';
  }
  EXPECT_EQ(TryParseStateEnum(std::optional<std::string>{}), std::nullopt);
  EXPECT_EQ(TryParseStateEnum(std::optional<std::string>{"Unlocked"}), StateEnum::Unlocked);
}

TEST(StateEnum, StrictParseGivesAnErrorNamingTheTextAndThePlace) {
  Result<StateEnum> ok = ParseStateEnumStrict("Change2ndId");
  ASSERT_TRUE(ok.Ok());
  EXPECT_EQ(ok.Value(), StateEnum::Change2ndId);

  Result<StateEnum> bad = ParseStateEnumStrict("Opened", "Shelf: saved state");
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.ErrorMessage(), "\"Opened\" is not a StateEnum name or value (Shelf: saved state)");
}

}  // namespace
}  // namespace zr::test
