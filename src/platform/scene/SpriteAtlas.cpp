/*
 * Finds sprites in a named atlas and links those who want an atlas with those who can supply one.
 * AtlasImage asks through SpriteAtlasRequests when it is created. Request answers from its table
 * of weakly held atlases or puts the question to the subscribed handlers, whose answer passes
 * through a callback that records the atlas before handing it on. The picture is set when that
 * callback runs, which may be inside Request itself.
 */
#include "platform/scene/SpriteAtlas.h"

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Graphics.h"

namespace zr {

Sprite* SpriteAtlas::GetSprite(const std::string& spriteName) const {
  // The first match wins when two sprites share a name; empty entries are skipped.
  for (auto& s : _sprites)
    if (s && s->name == spriteName) return s.Get();
  return nullptr;
}

Asset<Sprite> SpriteAtlas::FindSprite(const std::string& spriteName) const {
  for (auto& s : _sprites)
    if (s && s->name == spriteName) return s;
  return {};
}

void SpriteAtlas::Describe(TypeBuilder<SpriteAtlas>& t) {
  t.Doc("A named set of pictures, loaded as one asset when a level asks for it by name.");
  t.Field("name", &SpriteAtlas::name);
  t.Field("_sprites", &SpriteAtlas::_sprites);
}

int SpriteAtlasRequests::Subscribe(Handler handler) {
  int id = _next++;
  _handlers.emplace_back(id, std::move(handler));
  return id;
}

void SpriteAtlasRequests::Unsubscribe(int id) {
  std::erase_if(_handlers, [id](const auto& h) { return h.first == id; });
}

bool SpriteAtlasRequests::Request(const std::string& atlasName, Callback callback) {
  if (auto it = _delivered.find(atlasName); it != _delivered.end()) {
    // The table does not keep atlases alive: once the last holder lets go, the lock fails, the
    // entry is dropped and the handlers are asked again.
    if (auto atlas = it->second.lock()) {
      if (callback) callback(atlas);
      return true;
    }
    _delivered.erase(it);
  }
  auto handlers = _handlers;  // a handler may unsubscribe while it runs
  Callback remember = [this, atlasName, callback](std::shared_ptr<SpriteAtlas> atlas) {
    if (atlas) _delivered[atlasName] = atlas;
    if (callback) callback(std::move(atlas));
  };
  for (auto& [id, handler] : handlers) handler(atlasName, remember);
  // True means that handlers were asked, not that an atlas will come.
  return !handlers.empty();
}

void AtlasImage::OnCreate() {
  Engine* engine = Engine::Current();
  if (!engine || _atlasName.empty()) return;
  // The answer may come after this component is gone, so the callback checks a Ref before it
  // touches anything.
  Ref<AtlasImage> self(this);
  engine->Service<SpriteAtlasRequests>().Request(_atlasName, [self](std::shared_ptr<SpriteAtlas> atlas) {
    if (!self || !atlas) return;
    Image* image = self->Owner()->GetComponent<Image>();
    Asset<Sprite> sprite = atlas->FindSprite(self->_spriteName);
    if (!sprite) {
      Log::Warning(self->Owner()->Name() + ": AtlasImage: the atlas \"" + self->_atlasName + "\" has no sprite \"" +
                   self->_spriteName + "\"");
      return;
    }
    if (image) image->SetSprite(sprite);
  });
}

void AtlasImage::Describe(TypeBuilder<AtlasImage>& t) {
  t.Doc("Shows the sprite _spriteName of the sprite atlas _atlasName in the Image on its object once the atlas has "
        "been delivered (in the container application, loaded from the episode's content on demand).");
  t.Field("_atlasName", &AtlasImage::_atlasName);
  t.Field("_spriteName", &AtlasImage::_spriteName);
}

void RegisterSpriteAtlasTypes() {
  TypeRegistry::Instance().Record<SpriteAtlas>("SpriteAtlas");
  TypeRegistry::Instance().Component<AtlasImage>("AtlasImage");
}

}  // namespace zr
