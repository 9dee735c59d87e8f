#pragma once
// The state of every interactive object, and its text form in the level state store.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

enum class StateEnum : int32_t {
  Locked = -1,
  Close = 0,
  Open = 1,
  InProcess = 2,
  Unlocked = 3,
  LockAnotherProgress = 4,
  Change2ndId = 5,
  Change3rdId = 6,
};

// Names for scene files and the store (found by argument-dependent lookup).
std::span<const EnumName<StateEnum>> DescribeEnum(StateEnum);

// The declared name of a value, or null for a value outside -1..6.
const char* StateEnumName(StateEnum value);
bool IsDeclaredStateEnum(StateEnum value);

// Lenient parse used by most readers of the store: the exact, case-sensitive name or the decimal text of a
// declared value. Anything else (an absent text included) counts as no saved state.
std::optional<StateEnum> TryParseStateEnum(std::string_view text);
inline std::optional<StateEnum> TryParseStateEnum(const std::string& text) {
  return TryParseStateEnum(std::string_view(text));
}
inline std::optional<StateEnum> TryParseStateEnum(const char* text) {
  return TryParseStateEnum(std::string_view(text ? text : ""));
}
// A missing entry (GetState of an absent id) counts as no saved state.
inline std::optional<StateEnum> TryParseStateEnum(const std::optional<std::string>& text) {
  return text ? TryParseStateEnum(std::string_view(*text)) : std::nullopt;
}

// Strict parse for the readers that treat an unreadable state as an error: same accepted texts, but the
// failure is an error value whose message names the text and `what` (for instance the object and field).
Result<StateEnum> ParseStateEnumStrict(std::string_view text, std::string_view what = {});

}  // namespace zr
