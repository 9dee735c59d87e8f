/*
 * Converts states to text and back through one table, kStateNames, which also decides which values
 * count as declared. Both parsers accept the same texts because the strict one calls the lenient
 * one and only adds a message. A new state needs its row here, or its name comes back null and its
 * saved text reads as no state.
 */
#include "game_state/StateEnum.h"

#include <charconv>

#include "platform/core/HotPath.h"

namespace zr {

namespace {
const EnumName<StateEnum> kStateNames[] = {
    {StateEnum::Locked, "Locked"},
    {StateEnum::Close, "Close"},
    {StateEnum::Open, "Open"},
    {StateEnum::InProcess, "InProcess"},
    {StateEnum::Unlocked, "Unlocked"},
    {StateEnum::LockAnotherProgress, "LockAnotherProgress"},
    {StateEnum::Change2ndId, "Change2ndId"},
    {StateEnum::Change3rdId, "Change3rdId"},
};
}  // namespace

std::span<const EnumName<StateEnum>> DescribeEnum(StateEnum) { return kStateNames; }

const char* StateEnumName(StateEnum value) {
  for (const auto& n : kStateNames)
    if (n.value == value) return n.name;
  return nullptr;
}

bool IsDeclaredStateEnum(StateEnum value) { return StateEnumName(value) != nullptr; }

ZR_LOAD_PATH std::optional<StateEnum> TryParseStateEnum(std::string_view text) {
  for (const auto& n : kStateNames)
    if (text == n.name) return n.value;
  // Decimal text: an optional minus sign and digits, nothing before or after.
  if (text.empty()) return std::nullopt;
  int32_t number = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, number);
  // "1" gives Open and "-1" gives Locked, while "+1", " 1" and "1x" fail: from_chars takes no plus
  // sign or leading blank, and leftover text leaves ptr short of last. A number too large for
  // int32_t sets ec.
  if (ec != std::errc() || ptr != last) return std::nullopt;
  auto value = static_cast<StateEnum>(number);
  // A number outside the declared values is not a state: adopting it would make the next save fail.
  if (!IsDeclaredStateEnum(value)) return std::nullopt;
  return value;
}

Result<StateEnum> ParseStateEnumStrict(std::string_view text, std::string_view what) {
  if (auto v = TryParseStateEnum(text)) return *v;
  std::string message = "\"";
  message.append(text).append("\" is not a StateEnum name or value");
  if (!what.empty()) message.append(" (").append(what).append(")");
  return MakeError(std::move(message));
}

}  // namespace zr
