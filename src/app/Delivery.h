#pragma once
// Wires the asset delivery system into an engine for `play` and `run`: the content address comes from the
// environment variable ZURAVI_CONTENT_ADDRESS, else from game.json's "services": { "assetDelivery":
// { "address": "..." } } (a relative folder is taken from the game folder); the bundle cache is the
// "content" folder of the player's save folder. Without an address nothing is installed (operations then fail
// at initialisation).
#include <string>

namespace zr {

class Engine;
struct GameConfig;

// The address in use ("" when none is set); a problem with the game.json setting goes to *problem.
std::string ContentAddress(const GameConfig& game, std::string* problem = nullptr);
void InstallAssetDelivery(Engine& engine, const GameConfig& game, const std::string& saveDir);

}  // namespace zr
