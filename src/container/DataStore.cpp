/*
 * Describes the catalogue records to the type system, checks episode records and converts release
 * states to and from JSON. A state that cannot be understood while reading becomes
 * UNKNOWN_RELEASE_STATE instead of an error, and Problem() later turns that value into a message
 * that refuses the one record. The platform and the device language pick an entry from a record's
 * arrays by index, so the order of those arrays is part of the data format.
 */
#include "container/DataStore.h"

#include "platform/scene/Registry.h"

namespace zr {

namespace DataStore {

// A value missing from the DescribeEnum table has no name: -1 gives false, New (3) gives true.
bool IsKnownReleaseState(ReleaseStateType state) {
  return EnumToName(state) != nullptr;
}

void BaseData::Describe(TypeBuilder<BaseData>& t) {
  t.Field("id", &BaseData::id);
  t.Field("name", &BaseData::name);
}

// Any platform other than IOS reads entry 0. With a single entry on IOS, index 1 is out of range
// and the result is InPreparation, which the lobby list leaves out.
ReleaseStateType ContainerData::GetReleaseStateForPlatform() const {
  size_t index = Device().Platform() == DevicePlatform::IOS ? 1 : 0;
  return index < _releaseStates.size() ? _releaseStates[index] : ReleaseStateType::InPreparation;
}

ContainerData::LanguageType ContainerData::GetLanguageType() {
  return Device().Language() == SystemLanguage::Japanese ? LanguageType::Jp : LanguageType::En;
}

std::string ContainerData::ProductName() const {
  size_t index = static_cast<size_t>(GetLanguageType());
  return index < _productNames.size() ? _productNames[index] : std::string();
}

// Returns the first problem found, so a record with several reports one at a time. More than two
// titles or states are accepted, but the extra states must be known ones too.
std::string ContainerData::Problem() const {
  if (id.empty()) return "id: empty";
  if (_containerNames.empty()) return "_containerNames: empty (the episode has no level to start)";
  for (size_t i = 0; i < _containerNames.size(); ++i)
    if (_containerNames[i].empty()) return "_containerNames[" + std::to_string(i) + "]: empty";
  if (_productNames.size() < 2)
    return "_productNames: " + std::to_string(_productNames.size()) + " entries, a title for each of 2 languages needed";
  if (_releaseStates.size() < 2)
    return "_releaseStates: " + std::to_string(_releaseStates.size()) + " entries, one for each of 2 platforms needed";
  // This is where a state that the codec stored as UNKNOWN_RELEASE_STATE gets its record refused.
  for (size_t i = 0; i < _releaseStates.size(); ++i)
    if (!IsKnownReleaseState(_releaseStates[i])) return "_releaseStates[" + std::to_string(i) + "]: unknown release state";
  return "";
}

void ContainerData::Describe(TypeBuilder<ContainerData>& t) {
  t.Doc("One episode of the container application's catalogue (label \"ContainerData\"): its id (\"Ep\" and a "
        "number, also the label of its content), titles per language, picture, release state per platform "
        "(Android, IOS) and the scene names of its levels.");
  t.Base<BaseData>();
  t.Field("_productNames", &ContainerData::_productNames);
  t.Field("_epSprite", &ContainerData::_epSprite);
  t.Field("_releaseStates", &ContainerData::_releaseStates);
  t.Field("_containerNames", &ContainerData::_containerNames);
}

// The name is derived from the id, so "7" gives "AdData_7". The links are copied as given, without
// checking that each platform has one.
void AdData::Initialize(const std::string& newId, const std::vector<std::string>& links, Asset<Sprite> sprite) {
  id = newId;
  name = "AdData_" + newId;
  _links = links;
  _sprite = std::move(sprite);
}

void AdData::Describe(TypeBuilder<AdData>& t) {
  t.Doc("One house advertisement: its store links (Android, IOS) and banner picture.");
  t.Base<BaseData>();
  t.Field("_links", &AdData::_links);
  t.Field("_sprite", &AdData::_sprite);
}

void AdDataBase::Describe(TypeBuilder<AdDataBase>& t) {
  t.Doc("A list of house advertisements.");
  // itemList is declared in the BaseDataBase template, so its member pointer has the base's type.
  // The cast makes it a member pointer of AdDataBase.
  t.Field("itemList", static_cast<std::vector<std::shared_ptr<AdData>> AdDataBase::*>(&AdDataBase::itemList));
}

void BuildSettingData::Describe(TypeBuilder<BuildSettingData>& t) {
  t.Doc("The build's type (Release or Debug).");
  t.Field("_currentBuildType", &BuildSettingData::_currentBuildType);
}

void AdDataStore::Describe(TypeBuilder<AdDataStore>& t) {
  t.Doc("Looks up the house advertisements of dataBase by name or id.");
  t.Field("dataBase", static_cast<Asset<AdDataBase> AdDataStore::*>(&AdDataStore::dataBase));
}

}  // namespace DataStore

std::string FieldCodec<DataStore::ReleaseStateType>::Describe() {
  return "enum(InPreparation|Debug|Ad|New|Released) or 0..4";
}

// Returns true for every input. "Debug" and 1 both give Debug, while "Beta", 7 and true give
// UNKNOWN_RELEASE_STATE.
bool FieldCodec<DataStore::ReleaseStateType>::Read(DataStore::ReleaseStateType& out, JsonView j, LoadContext&) {
  out = DataStore::UNKNOWN_RELEASE_STATE;
  if (j.IsString()) {
    // Sets the value again on failure, so the result does not depend on what a failed lookup
    // leaves in out.
    if (!EnumFromName(j.AsString(), &out)) out = DataStore::UNKNOWN_RELEASE_STATE;
  } else if (j.IsInteger()) {
    int64_t v = j.AsInt();
    // The bounds repeat the enumerators 0 to 4, so a new state has to be added here as well as in
    // the DescribeEnum table.
    if (v >= 0 && v <= 4) out = static_cast<DataStore::ReleaseStateType>(v);
  }
  return true;
}

// A state without a name is written as its number: UNKNOWN_RELEASE_STATE goes out as -1, which
// Read turns back into the same value.
void FieldCodec<DataStore::ReleaseStateType>::Write(const DataStore::ReleaseStateType& v, Json& out, SaveContext&) {
  if (const char* n = EnumToName(v)) jsonv::SetString(out, n);
  else jsonv::SetInt(out, static_cast<int64_t>(v));
}

}  // namespace zr
