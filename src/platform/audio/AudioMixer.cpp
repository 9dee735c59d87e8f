/*
 * Holds the fader tree of a mixer and turns decibel settings into linear gains. Groups refer to
 * their parents by name; Indexed resolves those names to positions once, collects the data
 * problems and cuts cycles, and GroupPath and GroupGain then walk the resulting parent links up to
 * a root. Volumes are read from the groups at each call, so setting a parameter takes effect
 * without rebuilding the index. The index is rebuilt when the number of groups differs from the
 * number it was built for.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/core/Log.h"
#include "platform/scene/Assets.h"

namespace zr {

float DecibelsToGain(float dB) {
  // NaN fails every comparison, so it needs its own test. At the floor the result is exactly 0,
  // where the formula would still give 10^-4 = 0.0001.
  if (std::isnan(dB) || dB <= AUDIO_MIN_DB) return 0.0f;
  dB = std::min(dB, AUDIO_MAX_DB);
  // For example, -20 dB gives 10^-1 = 0.1 and 0 dB gives 1.
  return std::pow(10.0f, dB / 20.0f);
}

void AudioMixerGroup::Describe(TypeBuilder<AudioMixerGroup>& t) {
  t.Doc("One group of an audio mixer: a fader in decibels (-80..0), optionally exposed under a parameter name.");
  t.Field("name", &AudioMixerGroup::name);
  t.Field("parent", &AudioMixerGroup::parent);
  t.Field("volume", &AudioMixerGroup::volume);
  t.Field("volumeParameter", &AudioMixerGroup::volumeParameter);
}

void AudioMixer::Describe(TypeBuilder<AudioMixer>& t) {
  t.Doc("An audio mixer: groups in a tree; a source routed to a group hears the faders of the group and all its "
        "ancestors.");
  t.Field("name", &AudioMixer::name);
  t.Field("groups", &AudioMixer::groups);
}

std::shared_ptr<AudioMixer> AudioMixer::CreateDefault() {
  auto m = std::make_shared<AudioMixer>();
  m->name = "Default";
  m->AddGroup("Master", "", "MasterVolume");
  m->AddGroup("BGM", "Master", "BGMVolume");
  m->AddGroup("SE", "Master", "SEVolume");
  m->AddGroup("Voice", "Master", "VoiceVolume");
  return m;
}

// Neither the parent nor the names are checked here; that happens when the index is next built, so
// a child may be added before its parent. The returned reference is valid until the groups vector
// next grows or is otherwise changed.
AudioMixerGroup& AudioMixer::AddGroup(const std::string& groupName, const std::string& parentName,
                                      const std::string& parameter, float dB) {
  AudioMixerGroup g;
  g.name = groupName;
  g.parent = parentName;
  g.volumeParameter = parameter;
  g.volume = dB;
  groups.push_back(std::move(g));
  // No real group count equals SIZE_MAX, so the next Indexed call is sure to rebuild.
  _index.groupCount = SIZE_MAX;
  return groups.back();
}

std::string AudioMixer::DisplayName() const {
  std::string path = AssetPathOf(this, typeid(AudioMixer));
  if (!path.empty()) return path;
  return "mixer \"" + name + "\"";
}

// Builds into a local index and replaces the cached one at the end. It is const for its callers
// because the cache is mutable.
const AudioMixer::Index& AudioMixer::Indexed() const {
  if (_index.groupCount == groups.size()) return _index;
  Index idx;
  idx.groupCount = groups.size();
  idx.parentOf.assign(groups.size(), -1);
  const std::string where = DisplayName();
  auto label = [&](size_t i) {
    return where + ": groups[" + std::to_string(i) + "] (\"" + groups[i].name + "\")";
  };
  std::set<std::string> names, parameters;
  for (size_t i = 0; i < groups.size(); ++i) {
    const auto& g = groups[i];
    if (g.name.empty()) idx.problems.push_back(where + ": groups[" + std::to_string(i) + "]: name: a group needs a name");
    else if (!names.insert(g.name).second) idx.problems.push_back(label(i) + ": name: another group has this name");
    if (!g.volumeParameter.empty() && !parameters.insert(g.volumeParameter).second)
      idx.problems.push_back(label(i) + ": volumeParameter: \"" + g.volumeParameter +
                             "\" is exposed by another group too");
    if (std::isnan(g.volume) || g.volume < AUDIO_MIN_DB || g.volume > AUDIO_MAX_DB)
      idx.problems.push_back(label(i) + ": volume: " + std::to_string(g.volume) + " dB is outside -80..0");
  }
  // A second pass over the groups, so that a parent listed after its child is found too.
  for (size_t i = 0; i < groups.size(); ++i) {
    const auto& g = groups[i];
    if (g.parent.empty()) continue;
    int p = -1;
    // With repeated names the first group wins, the same choice IndexOf makes.
    for (size_t j = 0; j < groups.size(); ++j)
      if (groups[j].name == g.parent) {
        p = static_cast<int>(j);
        break;
      }
    if (p < 0) idx.problems.push_back(label(i) + ": parent: \"" + g.parent + "\" is not a group of this mixer");
    else if (static_cast<size_t>(p) == i) idx.problems.push_back(label(i) + ": parent: a group cannot be its own parent");
    else idx.parentOf[i] = p;
  }
  // Cut cycles: walking up from any group must reach a root within groups.size() steps.
  for (size_t i = 0; i < groups.size(); ++i) {
    int at = static_cast<int>(i);
    size_t steps = 0;
    // An unbroken chain of n groups leaves the root after at most n steps, so still being on a
    // group after n + 1 steps proves a cycle. With A under B and B under A, the walk from A makes
    // 3 steps and is still on a group.
    while (at >= 0 && steps <= groups.size()) {
      at = idx.parentOf[static_cast<size_t>(at)];
      ++steps;
    }
    if (at >= 0) {
      idx.problems.push_back(label(i) + ": parent: the groups' parents form a cycle");
      // Cutting at once lets later groups see the repaired tree: after A is cut, B reaches A as
      // its root and is not reported. The walks in GroupPath and GroupGain rely on this to end.
      idx.parentOf[i] = -1;
    }
  }
  // Carried over so that a rebuild does not log the problems of the same mixer again.
  idx.logged = _index.logged;
  _index = std::move(idx);
  if (!_index.problems.empty() && !_index.logged) {
    _index.logged = true;
    for (auto& p : _index.problems) Log::Error(p);
  }
  return _index;
}

int AudioMixer::IndexOf(const std::string& groupName) const {
  if (groupName.empty()) return -1;
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i].name == groupName) return static_cast<int>(i);
  return -1;
}

bool AudioMixer::SetFloat(const std::string& parameter, float dB) {
  if (parameter.empty() || std::isnan(dB)) return false;
  bool found = false;
  const float v = std::clamp(dB, AUDIO_MIN_DB, AUDIO_MAX_DB);
  // Goes through all groups without stopping early, so groups that share a parameter are set
  // together.
  for (auto& g : groups)
    if (g.volumeParameter == parameter) {
      g.volume = v;
      found = true;
    }
  return found;
}

bool AudioMixer::GetFloat(const std::string& parameter, float* dB) const {
  if (parameter.empty()) return false;
  for (auto& g : groups)
    if (g.volumeParameter == parameter) {
      // The output pointer may be null, which HasParameter uses to ask about existence alone.
      if (dB) *dB = g.volume;
      return true;
    }
  return false;
}

bool AudioMixer::HasParameter(const std::string& parameter) const { return GetFloat(parameter, nullptr); }

std::vector<std::string> AudioMixer::ParameterNames() const {
  std::vector<std::string> out;
  for (auto& g : groups)
    if (!g.volumeParameter.empty() && std::find(out.begin(), out.end(), g.volumeParameter) == out.end())
      out.push_back(g.volumeParameter);
  return out;
}

const AudioMixerGroup* AudioMixer::FindGroup(const std::string& groupName) const {
  int i = IndexOf(groupName);
  return i < 0 ? nullptr : &groups[static_cast<size_t>(i)];
}

std::string AudioMixer::GroupPath(const std::string& groupName) const {
  int i = IndexOf(groupName);
  if (i < 0) return "";
  const Index& idx = Indexed();
  std::string path;
  // Walks upwards and puts each name in front: "BGM" first, then "Master/BGM".
  for (int at = i; at >= 0; at = idx.parentOf[static_cast<size_t>(at)])
    path = path.empty() ? groups[static_cast<size_t>(at)].name : groups[static_cast<size_t>(at)].name + "/" + path;
  return path;
}

float AudioMixer::GroupGain(const std::string& groupName) const {
  int i = IndexOf(groupName);
  if (i < 0) return 1.0f;
  const Index& idx = Indexed();
  float gain = 1.0f;
  // Gains multiply along the way up: a group at -20 dB under a parent at -20 dB gives 0.1 * 0.1 =
  // 0.01. One silent ancestor makes the whole product 0.
  for (int at = i; at >= 0; at = idx.parentOf[static_cast<size_t>(at)])
    gain *= DecibelsToGain(groups[static_cast<size_t>(at)].volume);
  return gain;
}

std::vector<std::string> AudioMixer::Problems() const { return Indexed().problems; }

}  // namespace zr
