#pragma once
// Sprite atlases: named sets of pictures delivered as data assets ({ "type": "SpriteAtlas", "name": "Room",
// "_sprites": ["images/a.svg", ...] }), and the engine's request for one. Pictures that wait for an atlas ask
// for it by name through SpriteAtlasRequests; whoever serves atlases (the container application, which loads
// them from downloaded content) answers through the callback later, or never.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

class Engine;
template <class T>
class TypeBuilder;

struct SpriteAtlas : RecordBase {
  std::string name;
  std::vector<Asset<Sprite>> _sprites;
  // The sprite of that name (the file name without extension), or null.
  Sprite* GetSprite(const std::string& spriteName) const;
  Asset<Sprite> FindSprite(const std::string& spriteName) const;
  size_t SpriteCount() const { return _sprites.size(); }
  static void Describe(TypeBuilder<SpriteAtlas>& t);
};

// The per-engine atlas request (engine.Service<SpriteAtlasRequests>()).
class SpriteAtlasRequests {
 public:
  using Callback = std::function<void(std::shared_ptr<SpriteAtlas>)>;
  using Handler = std::function<void(const std::string& atlasName, Callback callback)>;

  // Adds a handler of requests; returns its id for removal.
  int Subscribe(Handler handler);
  void Unsubscribe(int id);
  // Hands over an atlas delivered earlier and still alive at once; otherwise asks every handler for it (an atlas
  // a handler delivers is remembered while something holds it). False when nobody serves atlases.
  bool Request(const std::string& atlasName, Callback callback);
  size_t HandlerCount() const { return _handlers.size(); }

 private:
  std::vector<std::pair<int, Handler>> _handlers;
  std::map<std::string, std::weak_ptr<SpriteAtlas>> _delivered;
  int _next = 1;
};

// A picture that waits for a sprite atlas: at creation it asks for the atlas _atlasName and, when the atlas
// arrives, shows its sprite _spriteName in the Image on the same object.
class AtlasImage : public Component {
 public:
  std::string _atlasName;
  std::string _spriteName;
  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<AtlasImage>& t);
};

void RegisterSpriteAtlasTypes();

}  // namespace zr
