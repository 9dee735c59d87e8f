#pragma once
// The catalogue records of the container application, data assets that arrive with the remote content (label
// "ContainerData") or ship with the program: episode records, house advertisements and their lists, and the
// build settings. The share text of an episode's clear screen (TweetData) lives with the share service.
//
// Records come from the network, so a record is checked before anything uses it: Problem() names what makes
// it unusable (an empty name list, a short release-state array, a release state this version does not know),
// and an unusable record is skipped with a log line naming it, never shown.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"
#include "platform/services/Device.h"

namespace zr {

template <class T>
class TypeBuilder;

namespace DataStore {

enum class ReleaseStateType { InPreparation = 0, Debug = 1, Ad = 2, New = 3, Released = 4 };
// A value read from a record that names no release state (kept so that the record can be refused by name).
inline constexpr ReleaseStateType UNKNOWN_RELEASE_STATE = static_cast<ReleaseStateType>(-1);
inline std::span<const EnumName<ReleaseStateType>> DescribeEnum(ReleaseStateType) {
  static const EnumName<ReleaseStateType> v[] = {{ReleaseStateType::InPreparation, "InPreparation"},
                                                 {ReleaseStateType::Debug, "Debug"},
                                                 {ReleaseStateType::Ad, "Ad"},
                                                 {ReleaseStateType::New, "New"},
                                                 {ReleaseStateType::Released, "Released"}};
  return v;
}
bool IsKnownReleaseState(ReleaseStateType state);

enum class BuildType { Release = 0, Debug = 1 };
inline std::span<const EnumName<BuildType>> DescribeEnum(BuildType) {
  static const EnumName<BuildType> v[] = {{BuildType::Release, "Release"}, {BuildType::Debug, "Debug"}};
  return v;
}

// The key and display or asset name every record has.
struct BaseData : RecordBase {
  std::string id;
  std::string name;
  static void Describe(TypeBuilder<BaseData>& t);
};

// One catalogue record per episode.
struct ContainerData : BaseData {
  enum class Platform { Android = 0, IOS = 1 };
  enum class LanguageType { Jp = 0, En = 1 };

  std::vector<std::string> _productNames;  // the title: entry 0 Japanese, entry 1 every other language
  Asset<Sprite> _epSprite;                 // the picture on the lobby button and the start panel
  std::vector<ReleaseStateType> _releaseStates{ReleaseStateType::InPreparation, ReleaseStateType::InPreparation};
  std::vector<std::string> _containerNames;  // the levels' scene names; entry 0 starts the episode

  // The entry of the running platform (InPreparation when the array is too short: such a record is refused).
  ReleaseStateType GetReleaseStateForPlatform() const;
  static LanguageType GetLanguageType();
  // The title in the device's language ("" when the record has no such entry).
  std::string ProductName() const;
  // What makes the record unusable, or "" when it can be used.
  std::string Problem() const;

  static void Describe(TypeBuilder<ContainerData>& t);
};

// One house advertisement.
struct AdData : BaseData {
  enum class Platform { Android = 0, IOS = 1 };
  std::vector<std::string> _links{"", ""};  // store links, indexed by Platform
  Asset<Sprite> _sprite;                    // the banner picture

  void Initialize(const std::string& newId, const std::vector<std::string>& links, Asset<Sprite> sprite);
  static void Describe(TypeBuilder<AdData>& t);
};

// A list of records of one type.
template <class T>
struct BaseDataBase : RecordBase {
  std::vector<std::shared_ptr<T>> itemList;
};

struct AdDataBase : BaseDataBase<AdData> {
  static void Describe(TypeBuilder<AdDataBase>& t);
};

struct BuildSettingData : RecordBase {
  BuildType _currentBuildType = BuildType::Release;
  static void Describe(TypeBuilder<BuildSettingData>& t);
};

// Lookup of a list's records by name or id: the first match, null for an empty argument or no match.
template <class List, class Record>
class BaseDataStore : public Component {
 public:
  Asset<List> dataBase;

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  std::shared_ptr<Record> FindWithName(const std::string& wanted) const {
    return Find([&](const Record& r) { return r.name == wanted; }, wanted);
  }
  std::shared_ptr<Record> FindWithId(const std::string& wanted) const {
    return Find([&](const Record& r) { return r.id == wanted; }, wanted);
  }

 private:
  template <class Match>
  std::shared_ptr<Record> Find(Match match, const std::string& wanted) const {
    if (wanted.empty() || !dataBase) return nullptr;
    for (auto& r : dataBase->itemList)
      if (r && match(*r)) return r;
    return nullptr;
  }
};

// The house-ad list's lookup component.
class AdDataStore : public BaseDataStore<AdDataBase, AdData> {
 public:
  static void Describe(TypeBuilder<AdDataStore>& t);
};

}  // namespace DataStore

// Release states are read by name or by number; anything else is kept as UNKNOWN_RELEASE_STATE, so that the
// record it came in is refused by its check (with its name) rather than failing the whole catalogue load.
template <>
struct FieldCodec<DataStore::ReleaseStateType> {
  static std::string Describe();
  static bool Read(DataStore::ReleaseStateType& out, JsonView j, LoadContext& ctx);
  static void Write(const DataStore::ReleaseStateType& v, Json& out, SaveContext& ctx);
};

}  // namespace zr
