/*
 * Keeps one hook table in a function-local static, so every caller shares the same hooks.
 */
#include "level_flow/LevelFlowSeams.h"

namespace zr {

LevelFlowHooks& LevelFlowSeams() {
  static LevelFlowHooks hooks;
  return hooks;
}

}  // namespace zr
