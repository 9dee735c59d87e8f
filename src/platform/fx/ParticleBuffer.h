#pragma once
// The live particles of a particle system, as drawing sees them. Positions and velocities are in the system's
// own local space (its object's transform maps them to the screen in the UI, or to the world in a 3D room);
// sizes are in the same units. Only the first `count` entries are alive; the storage never shrinks, so a running
// system does not allocate.
#include <cstddef>
#include <vector>

#include "platform/core/Math.h"

namespace zr {

struct Particle {
  Vec3 position;
  Vec3 velocity;
  Color startColor = Color::White();
  Color color = Color::White();  // the colour now (start colour times the colour over lifetime)
  float size = 1;
  float age = 0;
  float lifetime = 1;
};

struct ParticleBuffer {
  std::vector<Particle> particles;
  size_t count = 0;
};

}  // namespace zr
