#pragma once
// Registers the ad components and records, and connects the ads to the level flow, the services and the
// container (idempotent).
#include <string>

#include "ads/AdScreens.h"

namespace zr {

namespace DataStore {
struct AdDataBase;
}

// The container's downloadable house-ad list: the record "AdDataBase_Remote" with the catalogue's records.
inline constexpr const char* REMOTE_AD_DATA_BASE_KEY = "Catalog/AdDataBase_Remote";

// The menu's view of a catalogue house-ad list: one entry per record, in order; missing records are skipped and
// missing links are empty (the opener refuses them).
HouseAdList HouseAdsFromCatalogue(const DataStore::AdDataBase& list);

void RegisterAdsTypes();
void ConnectAdsSeams();

}  // namespace zr
