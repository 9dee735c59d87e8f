#include "platform/fx/ParticleSystem.h"

#include "platform/scene/Registry.h"

namespace zr {

void ParticleSystem::Describe(TypeBuilder<ParticleSystem>& t) {
  t.Field("duration", &ParticleSystem::_duration);
  t.Field("startColor", &ParticleSystem::_startColor);
}

void RegisterFxTypes() { TypeRegistry::Instance().Component<ParticleSystem>("ParticleSystem"); }

}  // namespace zr
