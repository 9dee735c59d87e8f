#include "hints/HintWindowPlacer.h"

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Resources.h"

namespace zr {

void HintWindowPlacer::OnCreate() {
  Engine* engine = Engine::Current();
  if (!engine || _prefab.empty()) return;
  Resources& resources = Resources::Of(*engine);
  if (!resources.HasPrefab(_prefab)) {
    Log::Error("ZuraviRozorov: " + Name() + ": HintWindowPlacer._prefab: no prefab \"" + _prefab + "\" in prefabs/");
    return;
  }
  _placed.Reset(resources.Instantiate(_prefab));
}

void HintWindowPlacer::Describe(TypeBuilder<HintWindowPlacer>& t) {
  t.Doc("Places a copy of the prefab `_prefab` (default \"HintWindow\", from prefabs/) at the root of the level when "
        "the level starts: the hint button, the hint window, its confirmation window and the message dialog.");
  t.Field("_prefab", &HintWindowPlacer::_prefab);
}

}  // namespace zr
