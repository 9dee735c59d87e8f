#pragma once
// The audio mixer: a tree of groups, each with a volume in decibels, some of them exposed under a parameter
// name that game code sets and reads ("MasterVolume", "BGMVolume", ...).
//
// Rules:
//  - Volumes are decibels in -80..0. Setting a parameter clamps into that range; a value that is not a number
//    is refused. -80 dB (the floor) is silence: its gain is exactly 0. Any other value v has the gain 10^(v/20).
//  - A group's effective gain is the product of the gains of the group and all its ancestors, so a source
//    routed to "BGM" under "Master" hears both faders.
//  - A mixer is a data asset ({ "type": "AudioMixer", "groups": [...] }), loaded once per asset store and
//    shared, so every component that names the same file sees the same values. CreateDefault() builds the
//    standard tree Master -> BGM, SE, Voice with the four exposed parameters.
//  - Bad group data (empty or repeated names, an unknown parent, a cycle, a repeated parameter, a volume out of
//    range) never crashes: Problems() lists it, naming the file and the group, and is logged once as an error
//    when the mixer is first used; the broken link is cut (the group becomes a root).
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Registry.h"

namespace zr {

constexpr float AUDIO_MIN_DB = -80.0f;
constexpr float AUDIO_MAX_DB = 0.0f;

// Decibels to a linear gain: -80 dB or less gives 0, 0 dB gives 1 (values are clamped to -80..0 first).
float DecibelsToGain(float dB);

struct AudioMixerGroup : RecordBase {
  std::string name;
  std::string parent;           // name of the parent group; "" for a root group
  float volume = 0.0f;          // decibels
  std::string volumeParameter;  // exposed parameter that controls `volume`; "" when not exposed

  static void Describe(TypeBuilder<AudioMixerGroup>& t);
};

class AudioMixer : public RecordBase {
 public:
  std::string name = "Mixer";
  std::vector<AudioMixerGroup> groups;

  // Master -> BGM, SE, Voice, exposed as "MasterVolume", "BGMVolume", "SEVolume", "VoiceVolume", all at 0 dB.
  static std::shared_ptr<AudioMixer> CreateDefault();

  // Adds a group in code (tests, generated mixers).
  AudioMixerGroup& AddGroup(const std::string& groupName, const std::string& parentName = "",
                            const std::string& parameter = "", float dB = 0.0f);

  // Exposed parameters. SetFloat clamps to -80..0 and returns false (changing nothing) for an unknown name or a
  // value that is not a number; GetFloat returns false for an unknown name.
  bool SetFloat(const std::string& parameter, float dB);
  bool GetFloat(const std::string& parameter, float* dB) const;
  bool HasParameter(const std::string& parameter) const;
  std::vector<std::string> ParameterNames() const;

  const AudioMixerGroup* FindGroup(const std::string& groupName) const;
  // Names from the root down to the group, "Master/BGM"; "" for an unknown group.
  std::string GroupPath(const std::string& groupName) const;
  // Product of the gains of the group and its ancestors; 1 for "" (not routed) and for an unknown group.
  float GroupGain(const std::string& groupName) const;

  // What is wrong with the group data, one line each (empty when clean).
  std::vector<std::string> Problems() const;
  // The file the mixer was loaded from, or its name when it was built in code.
  std::string DisplayName() const;

  static void Describe(TypeBuilder<AudioMixer>& t);

 private:
  struct Index {
    size_t groupCount = SIZE_MAX;  // groups.size() the index was built for
    std::vector<int> parentOf;     // per group, index of its parent or -1
    std::vector<std::string> problems;
    bool logged = false;
  };
  mutable Index _index;
  const Index& Indexed() const;
  int IndexOf(const std::string& groupName) const;
};

}  // namespace zr
