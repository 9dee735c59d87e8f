/*
 * Keeps one shared GimmickHooks object, built empty on the first call.
 */
#include "gimmicks/GimmickSeams.h"

namespace zr {

GimmickHooks& GimmickSeams() {
  static GimmickHooks hooks;
  return hooks;
}

}  // namespace zr
