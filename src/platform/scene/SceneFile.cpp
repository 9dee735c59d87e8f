#include "platform/scene/SceneFile.h"

#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/scene/Clone.h"
#include "platform/scene/Registry.h"
#include "platform/runtime/Engine.h"

namespace zr {

namespace {

std::string LineColumn(const std::string& text, size_t byte) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

const char* OBJECT_KEYS[] = {"name", "id", "tag", "active", "transform", "rect", "components", "children"};

bool KnownKey(const std::string& k, const char* const* begin, const char* const* end) {
  for (auto p = begin; p != end; ++p)
    if (k == *p) return true;
  return false;
}

struct Builder {
  LoadContext& ctx;
  std::map<std::string, SceneObject*> ids;
  std::vector<SceneObject*> preorder;

  std::shared_ptr<SceneObject> Build(const Json& j, const std::string& parentPath, size_t index) {
    std::string fallbackPath = parentPath.empty() ? "[" + std::to_string(index) + "]"
                                                  : parentPath + "/[" + std::to_string(index) + "]";
    ctx.objectPath = fallbackPath;
    ctx.field.clear();
    if (!j.is_object()) {
      ctx.Fail("expected an object, got " + jsonv::KindName(j));
      return nullptr;
    }
    std::string name = "Object";
    if (auto it = j.find("name"); it != j.end()) {
      if (it->is_string()) name = it->get<std::string>();
      else {
        ctx.field = "name";
        ctx.Fail("expected a string, got " + jsonv::KindName(*it));
        ctx.field.clear();
      }
    }
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    ctx.objectPath = path;
    auto obj = std::make_shared<SceneObject>(name);
    preorder.push_back(obj.get());
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!KnownKey(it.key(), std::begin(OBJECT_KEYS), std::end(OBJECT_KEYS))) {
        ctx.field = it.key();
        ctx.Fail("unknown object key \"" + it.key() +
                 "\" (keys: name, id, tag, active, transform, rect, components, children)");
      }
    }
    ctx.field.clear();
    auto str = [&](const char* key, auto setter) {
      if (auto it = j.find(key); it != j.end()) {
        LoadContext::FieldScope s(ctx, key);
        if (!it->is_string()) ctx.Fail("expected a string, got " + jsonv::KindName(*it));
        else setter(it->get<std::string>());
      }
    };
    str("id", [&](const std::string& id) {
      if (id.empty()) return;
      if (ids.count(id)) ctx.Fail("id \"" + id + "\" is used twice (also by " + ids[id]->Path() + ")");
      else ids[id] = obj.get();
      obj->SetStableId(id);
    });
    str("tag", [&](const std::string& t) { obj->SetTag(t); });
    if (auto it = j.find("active"); it != j.end()) {
      LoadContext::FieldScope s(ctx, "active");
      bool a = true;
      if (FieldCodec<bool>::Read(a, *it, ctx)) obj->SetActiveSelfNoNotify(a);
    }
    ReadTransform(j, *obj);
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) {
        LoadContext::FieldScope s(ctx, "components");
        ctx.Fail("expected a list of components, got " + jsonv::KindName(*it));
      } else {
        for (size_t i = 0; i < it->size(); ++i) ReadComponent((*it)[i], *obj, i);
      }
    }
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) {
        ctx.objectPath = path;
        LoadContext::FieldScope s(ctx, "children");
        ctx.Fail("expected a list of objects, got " + jsonv::KindName(*it));
      } else {
        for (size_t i = 0; i < it->size(); ++i) {
          auto child = Build((*it)[i], path, i);
          if (child) obj->AdoptChild(child);
        }
      }
    }
    return obj;
  }

  void ReadTransform(const Json& j, SceneObject& obj) {
    auto t = j.find("transform");
    auto r = j.find("rect");
    Transform& tr = obj.GetTransform();
    if (t != j.end() && r != j.end()) {
      LoadContext::FieldScope s(ctx, "rect");
      ctx.Fail("an object has either \"transform\" or \"rect\", not both");
      return;
    }
    if (t != j.end()) {
      LoadContext::FieldScope s(ctx, "transform");
      if (!t->is_object()) {
        ctx.Fail("expected an object, got " + jsonv::KindName(*t));
        return;
      }
      for (auto it = t->begin(); it != t->end(); ++it) {
        LoadContext::FieldScope f(ctx, "transform." + it.key());
        Vec3 v;
        if (it.key() == "position") {
          if (FieldCodec<Vec3>::Read(v, *it, ctx)) tr.SetLocalPosition(v);
        } else if (it.key() == "rotation") {
          if (FieldCodec<Vec3>::Read(v, *it, ctx)) tr.SetLocalEulerAngles(v);
        } else if (it.key() == "scale") {
          if (FieldCodec<Vec3>::Read(v, *it, ctx)) tr.SetLocalScale(v);
        } else {
          ctx.Fail("unknown key (transform keys: position, rotation, scale)");
        }
      }
    }
    if (r != j.end()) {
      tr.SetRect(true);
      LoadContext::FieldScope s(ctx, "rect");
      if (!r->is_object()) {
        ctx.Fail("expected an object, got " + jsonv::KindName(*r));
        return;
      }
      for (auto it = r->begin(); it != r->end(); ++it) {
        LoadContext::FieldScope f(ctx, "rect." + it.key());
        Vec2 v;
        Vec3 v3;
        const std::string& k = it.key();
        if (k == "anchorMin") {
          if (FieldCodec<Vec2>::Read(v, *it, ctx)) tr.SetAnchorMin(v);
        } else if (k == "anchorMax") {
          if (FieldCodec<Vec2>::Read(v, *it, ctx)) tr.SetAnchorMax(v);
        } else if (k == "anchors") {  // shorthand: [minX, minY, maxX, maxY]
          float a[4];
          if (ReadFloats(*it, a, 4, 4, ctx, "[minX, minY, maxX, maxY]")) {
            tr.SetAnchorMin({a[0], a[1]});
            tr.SetAnchorMax({a[2], a[3]});
          }
        } else if (k == "position") {
          if (FieldCodec<Vec2>::Read(v, *it, ctx)) tr.SetAnchoredPosition(v);
        } else if (k == "size") {
          if (FieldCodec<Vec2>::Read(v, *it, ctx)) tr.SetSizeDelta(v);
        } else if (k == "pivot") {
          if (FieldCodec<Vec2>::Read(v, *it, ctx)) tr.SetPivot(v);
        } else if (k == "rotation") {
          if (FieldCodec<Vec3>::Read(v3, *it, ctx)) tr.SetLocalEulerAngles(v3);
        } else if (k == "scale") {
          if (FieldCodec<Vec3>::Read(v3, *it, ctx)) tr.SetLocalScale(v3);
        } else {
          ctx.Fail("unknown key (rect keys: anchorMin, anchorMax, anchors, position, size, pivot, rotation, scale)");
        }
      }
    }
  }

  void ReadComponent(const Json& j, SceneObject& obj, size_t index) {
    LoadContext::FieldScope s(ctx, "components[" + std::to_string(index) + "]");
    if (!j.is_object()) {
      ctx.Fail("expected a component {\"type\": ...}, got " + jsonv::KindName(j));
      return;
    }
    auto t = j.find("type");
    if (t == j.end() || !t->is_string()) {
      ctx.Fail("component has no \"type\"");
      return;
    }
    std::string type = t->get<std::string>();
    auto& reg = TypeRegistry::Instance();
    const TypeInfo* info = reg.Find(type);
    if (!info || info->kind != TypeKind::Component) {
      ctx.Fail("unknown component type \"" + type + "\"");
      return;
    }
    auto comp = reg.CreateComponent(type);
    if (auto e = j.find("enabled"); e != j.end()) {
      LoadContext::FieldScope f(ctx, type + ".enabled");
      bool en = true;
      if (FieldCodec<bool>::Read(en, *e, ctx)) comp->SetEnabledNoNotify(en);
    }
    ctx.field = type;
    ReadFields(*info, info->fromComponent(comp.get()), j, ctx, {"type", "enabled"});
    obj.AddComponentUnattached(comp);
  }
};

}  // namespace

Result<Json> ParseJsonText(const std::string& text, const std::string& displayPath) {
  try {
    return Json::parse(text, nullptr, true, true);
  } catch (const nlohmann::json::parse_error& e) {
    std::string msg = e.what();
    auto pos = msg.find("syntax error");
    if (pos != std::string::npos) msg = msg.substr(pos);
    return MakeError(displayPath + ":" + LineColumn(text, e.byte > 0 ? e.byte - 1 : 0) + ": " + msg);
  }
}

Result<Json> ReadJsonFile(const std::string& fullPath, const std::string& displayPath) {
  std::ifstream in(fullPath, std::ios::binary);
  if (!in) return MakeError(displayPath + ": cannot be read (missing file?)");
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseJsonText(ss.str(), displayPath);
}

BuiltObjects BuildObjects(const Json& objects, const std::string& displayPath, AssetStore* assets,
                          std::function<SceneObject*(const RefSpec&, std::string*)> outside,
                          std::vector<SceneObject*>* preorderOut,
                          const std::vector<std::shared_ptr<void>>* carriedAssets) {
  BuiltObjects out;
  LoadContext ctx;
  ctx.file = displayPath;
  ctx.assets = assets;
  ctx.carriedAssets = carriedAssets;
  Builder b{ctx, {}, {}};
  if (!objects.is_array()) {
    ctx.Fail("\"objects\" must be a list");
    out.errors = ctx.errors;
    return out;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    auto o = b.Build(objects[i], "", i);
    if (o) out.roots.push_back(o);
  }
  auto& roots = out.roots;
  auto& pre = b.preorder;
  auto& ids = b.ids;
  ctx.resolve = [&](const RefSpec& refSpec, std::string* why) -> SceneObject* {
    if (refSpec.local >= 0) {
      if (static_cast<size_t>(refSpec.local) < pre.size()) return pre[static_cast<size_t>(refSpec.local)];
      *why = "no such object";
      return nullptr;
    }
    if (refSpec.instance >= 0) return outside ? outside(refSpec, why) : nullptr;
    const std::string& t = refSpec.text;
    if (!t.empty() && t[0] == '#') {
      auto it = ids.find(t.substr(1));
      if (it != ids.end()) return it->second;
      if (outside) return outside(refSpec, why);
      *why = "no object has the id \"" + t.substr(1) + "\"";
      return nullptr;
    }
    // Path from the file's roots.
    size_t start = 0;
    const std::vector<std::shared_ptr<SceneObject>>* level = &roots;
    SceneObject* cur = nullptr;
    while (true) {
      size_t slash = t.find('/', start);
      std::string part = t.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      cur = nullptr;
      for (auto& o : *level)
        if (o->Name() == part) {
          cur = o.get();
          break;
        }
      if (!cur) {
        if (outside) return outside(refSpec, why);
        *why = "no object at that path";
        return nullptr;
      }
      if (slash == std::string::npos) return cur;
      level = &cur->Children();
      start = slash + 1;
    }
  };
  ctx.RunDeferred();
  out.errors = ctx.errors;
  if (preorderOut) *preorderOut = pre;
  return out;
}

namespace {
std::string JoinErrors(const std::vector<std::string>& errors) {
  std::string s;
  for (auto& e : errors) s += (s.empty() ? "" : "\n") + e;
  return s;
}

Result<Json> ReadObjectsDocument(AssetStore& assets, const std::string& path) {
  auto doc = ReadJsonFile(assets.FullPath(path), path);
  if (!doc) return doc;
  const Json& j = doc.Value();
  if (!j.is_object() || !j.contains("objects"))
    return MakeError(path + ": expected an object with an \"objects\" list");
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "objects" && it.key() != "scene" && it.key() != "comment")
      return MakeError(path + ": unknown key \"" + it.key() + "\" (keys: objects, scene)");
  return doc;
}
}  // namespace

Result<std::unique_ptr<Scene>> LoadSceneFile(AssetStore& assets, const std::string& path, const std::string& name,
                                             int buildIndex) {
  auto doc = ReadObjectsDocument(assets, path);
  if (!doc) return doc.GetError();
  auto built = BuildObjects(doc.Value()["objects"], path, &assets);
  if (!built.errors.empty()) return MakeError(JoinErrors(built.errors));
  auto scene = std::make_unique<Scene>(name, buildIndex);
  scene->SetSourcePath(path);
  for (auto& r : built.roots) scene->AdoptRoot(r);
  return scene;
}

Result<std::shared_ptr<SceneObject>> LoadPrefabFile(AssetStore& assets, const std::string& path) {
  auto doc = ReadObjectsDocument(assets, path);
  if (!doc) return doc.GetError();
  const Json& objects = doc.Value()["objects"];
  if (!objects.is_array() || objects.size() != 1) return MakeError(path + ": a prefab has exactly one root object");
  auto built = BuildObjects(objects, path, &assets);
  if (!built.errors.empty()) return MakeError(JoinErrors(built.errors));
  return built.roots.front();
}

Result<std::shared_ptr<RecordBase>> LoadDataFile(AssetStore& assets, const std::string& path, void** self,
                                                  std::string* typeName) {
  auto doc = ReadJsonFile(assets.FullPath(path), path);
  if (!doc) return doc.GetError();
  const Json& j = doc.Value();
  LoadContext ctx;
  ctx.file = path;
  ctx.assets = &assets;
  if (!j.is_object()) return MakeError(path + ": expected an object with a \"type\"");
  auto t = j.find("type");
  if (t == j.end() || !t->is_string()) return MakeError(path + ": type: a data file names its record \"type\"");
  std::string type = t->get<std::string>();
  void* raw = nullptr;
  auto rec = TypeRegistry::Instance().CreateRecord(type, &raw);
  if (!rec) return MakeError(path + ": type: unknown record type \"" + type + "\"");
  ctx.field = type;
  ReadFields(*TypeRegistry::Instance().Find(type), raw, j, ctx, {"type", "comment"});
  ctx.resolve = [](const RefSpec&, std::string* why) -> SceneObject* {
    *why = "data files cannot reference scene objects";
    return nullptr;
  };
  ctx.RunDeferred();
  if (!ctx.errors.empty()) return MakeError(JoinErrors(ctx.errors));
  if (self) *self = raw;
  if (typeName) *typeName = type;
  return rec;
}

std::vector<std::string> LintFile(AssetStore& assets, const std::string& path, ContentKind kind) {
  auto split = [](const std::string& s) {
    std::vector<std::string> lines;
    std::stringstream ss(s);
    std::string line;
    while (std::getline(ss, line))
      if (!line.empty()) lines.push_back(line);
    return lines;
  };
  switch (kind) {
    case ContentKind::Scene: {
      auto r = LoadSceneFile(assets, path, path, -1);
      return r ? std::vector<std::string>{} : split(r.ErrorMessage());
    }
    case ContentKind::Prefab: {
      auto r = LoadPrefabFile(assets, path);
      return r ? std::vector<std::string>{} : split(r.ErrorMessage());
    }
    case ContentKind::Data: {
      auto r = LoadDataFile(assets, path, nullptr, nullptr);
      return r ? std::vector<std::string>{} : split(r.ErrorMessage());
    }
  }
  return {};
}

Json WriteObject(const SceneObject& o, SaveContext& ctx) {
  Json j = Json::object();
  j["name"] = o.Name();
  if (!o.StableId().empty()) j["id"] = o.StableId();
  if (!o.Tag().empty()) j["tag"] = o.Tag();
  if (!o.ActiveSelf()) j["active"] = false;
  const Transform& t = o.GetTransform();
  if (t.IsRect()) {
    Json r = Json::object();
    FieldCodec<Vec2>::Write(t.AnchorMin(), r["anchorMin"], ctx);
    FieldCodec<Vec2>::Write(t.AnchorMax(), r["anchorMax"], ctx);
    FieldCodec<Vec2>::Write(t.AnchoredPosition(), r["position"], ctx);
    FieldCodec<Vec2>::Write(t.SizeDelta(), r["size"], ctx);
    FieldCodec<Vec2>::Write(t.Pivot(), r["pivot"], ctx);
    FieldCodec<Vec3>::Write(t.LocalEulerAngles(), r["rotation"], ctx);
    FieldCodec<Vec3>::Write(t.LocalScale(), r["scale"], ctx);
    j["rect"] = std::move(r);
  } else {
    Json r = Json::object();
    FieldCodec<Vec3>::Write(t.LocalPosition(), r["position"], ctx);
    FieldCodec<Vec3>::Write(t.LocalEulerAngles(), r["rotation"], ctx);
    FieldCodec<Vec3>::Write(t.LocalScale(), r["scale"], ctx);
    j["transform"] = std::move(r);
  }
  Json comps = Json::array();
  for (size_t i = 0; i < o.ComponentCount(); ++i) {
    Component* c = o.ComponentAt(i);
    if (!c || c->IsGone()) continue;
    const TypeInfo* info = c->Type() ? c->Type() : TypeRegistry::Instance().FindByInstance(*c);
    if (!info) {
      Log::Warning("Copy of " + o.Path() + " leaves out a component of an unregistered type");
      continue;
    }
    Json cj;
    WriteFields(*info, info->fromComponent(c), cj, ctx);
    Json full = Json::object();
    full["type"] = info->name;
    if (!c->Enabled()) full["enabled"] = false;
    for (auto& [k, v] : cj.items()) full[k] = v;
    comps.push_back(std::move(full));
  }
  if (!comps.empty()) j["components"] = std::move(comps);
  Json children = Json::array();
  for (auto& ch : o.Children())
    if (!ch->IsGone()) children.push_back(WriteObject(*ch, ctx));
  if (!children.empty()) j["children"] = std::move(children);
  return j;
}

std::shared_ptr<SceneObject> CloneObjectTree(const SceneObject& original) {
  // Number the subtree in pre-order, as the builder will.
  std::map<const SceneObject*, int64_t> local;
  std::function<void(const SceneObject&)> number = [&](const SceneObject& o) {
    local[&o] = static_cast<int64_t>(local.size());
    for (auto& c : o.Children())
      if (!c->IsGone()) number(*c);
  };
  number(original);
  SaveContext sc;
  std::vector<std::shared_ptr<void>> carried;
  sc.carriedAssets = &carried;
  sc.writeRef = [&](const SceneObject* target, Json& out) {
    auto it = local.find(target);
    out = Json::object();
    if (it != local.end()) out["$local"] = it->second;
    else out["$instance"] = target->InstanceId();
  };
  Json objects = Json::array();
  objects.push_back(WriteObject(original, sc));
  Engine* engine = Engine::Current();
  AssetStore* assets = engine ? engine->FindService<AssetStore>() : nullptr;
  auto outside = [engine](const RefSpec& refSpec, std::string* why) -> SceneObject* {
    if (refSpec.instance >= 0 && engine) {
      if (SceneObject* o = engine->FindByInstanceId(refSpec.instance)) return o;
    }
    *why = "the referenced object is gone";
    return nullptr;
  };
  auto built = BuildObjects(objects, "copy of " + original.Path(), assets, outside, nullptr, &carried);
  for (auto& e : built.errors) Log::Warning(e);
  if (built.roots.empty()) return nullptr;
  auto root = built.roots.front();
  return root;
}

}  // namespace zr
