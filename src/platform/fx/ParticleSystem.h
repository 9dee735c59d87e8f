#pragma once
// A particle system as the game sees it: a looping emission of a given duration with a start colour.
// Nothing is simulated or drawn yet; the values are what game code reads and sets.
#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;

class ParticleSystem : public Component {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  float Duration() const { return _duration; }
  void SetDuration(float d) { _duration = d; }
  Color StartColor() const { return _startColor; }
  void SetStartColor(Color c) { _startColor = c; }
  static void Describe(TypeBuilder<ParticleSystem>& t);

 private:
  float _duration = 5;  // seconds of one emission loop
  Color _startColor = Color::White();
};

void RegisterFxTypes();

}  // namespace zr
