#pragma once
// Registers the ad components and records, and connects the ads to the level flow, the services and the
// container (idempotent).

namespace zr {

void RegisterAdsTypes();
void ConnectAdsSeams();

}  // namespace zr
