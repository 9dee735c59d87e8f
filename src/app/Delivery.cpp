/*
 * Finds where a game's content bundles come from and registers the delivery service with that
 * address. ContentAddress returns "" both for no setting and for a bad one, and only the problem
 * text tells them apart, so InstallAssetDelivery logs that text before it gives up.
 */
#include "app/Delivery.h"

#include <cstdlib>
#include <filesystem>

#include "app/Game.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/services/AssetDelivery.h"

namespace zr {

namespace fs = std::filesystem;

std::string ContentAddress(const GameConfig& game, std::string* problem) {
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv("ZURAVI_CONTENT_ADDRESS"); env && *env) return env;
  auto s = game.services.find("assetDelivery");
  if (s == game.services.end()) return "";
  auto a = s->is_object() ? s->find("address") : s->end();
  // The object test comes first so that a is dereferenced only when it came from a find on an
  // object.
  if (!s->is_object() || a == s->end() || !a->is_string()) {
    if (problem) *problem = game.folder + "/game.json: services.assetDelivery.address: expected a text (an address)";
    return "";
  }
  std::string address = a->get<std::string>();
  if (!IsRemoteAddress(address) && address.rfind("file://", 0) != 0 && fs::path(address).is_relative())
    address = (fs::path(game.folder) / address).string();
  return address;
}

void InstallAssetDelivery(Engine& engine, const GameConfig& game, const std::string& saveDir) {
  std::string problem;
  AssetDeliverySettings settings;
  settings.baseAddress = ContentAddress(game, &problem);
  if (!problem.empty()) Log::Error(problem);
  if (settings.baseAddress.empty() || saveDir.empty()) return;
  settings.cacheFolder = (fs::path(saveDir) / "content").string();
  engine.SetService(std::make_shared<AssetDeliverySystem>(engine, settings));
}

}  // namespace zr
