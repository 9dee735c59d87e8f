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

  std::shared_ptr<SceneObject> Build(const Json& j, const std::string& parentPath, size_t index, int depth = 1) {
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
        std::string hint = DidYouMean(it.key(), {std::begin(OBJECT_KEYS), std::end(OBJECT_KEYS)});
        ctx.Fail("unknown object key \"" + it.key() + "\"" + (hint.empty() ? "" : "; " + hint) +
                 " (keys: name, id, tag, active, transform, rect, components, children)");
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
      } else if (depth >= MAX_OBJECT_DEPTH && !it->empty()) {
        ctx.objectPath = path;
        LoadContext::FieldScope s(ctx, "children");
        ctx.Fail("objects nest deeper than " + std::to_string(MAX_OBJECT_DEPTH) + " levels");
      } else {
        for (size_t i = 0; i < it->size(); ++i) {
          auto child = Build((*it)[i], path, i, depth + 1);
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
          std::string hint = DidYouMean(it.key(), {"position", "rotation", "scale"});
          ctx.Fail("unknown key" + (hint.empty() ? "" : "; " + hint) + " (transform keys: position, rotation, scale)");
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
          std::string hint =
              DidYouMean(k, {"anchorMin", "anchorMax", "anchors", "position", "size", "pivot", "rotation", "scale"});
          ctx.Fail("unknown key" + (hint.empty() ? "" : "; " + hint) +
                   " (rect keys: anchorMin, anchorMax, anchors, position, size, pivot, rotation, scale)");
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
      std::string hint = DidYouMean(type, reg.Names(TypeKind::Component));
      ctx.Fail("unknown component type \"" + type + "\"" + (hint.empty() ? "" : "; " + hint));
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

namespace {

// Builds the document as nlohmann's own DOM parser does, and also refuses nesting deeper than MAX_JSON_DEPTH
// and keeps where a failure happened (the parser's own error or a number beyond the range of a double).
class CheckedDomParser {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit CheckedDomParser(Json& root) : _dom(root, false) {}

  bool null() { return _dom.null(); }
  bool boolean(bool v) { return _dom.boolean(v); }
  bool number_integer(number_integer_t v) { return _dom.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return _dom.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return _dom.number_float(v, s); }
  bool string(string_t& v) { return _dom.string(v); }
  bool binary(binary_t& v) { return _dom.binary(v); }
  bool key(string_t& v) { return _dom.key(v); }
  bool start_object(std::size_t n) { return Deeper() && _dom.start_object(n); }
  bool start_array(std::size_t n) { return Deeper() && _dom.start_array(n); }
  bool end_object() {
    --_depth;
    return _dom.end_object();
  }
  bool end_array() {
    --_depth;
    return _dom.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    failed = true;
    errorByte = position;
    lastToken = token;
    errorId = ex.id;
    message = ex.what();
    return false;
  }

  bool failed = false;
  bool tooDeep = false;
  std::size_t errorByte = 0;
  std::string lastToken;
  int errorId = 0;
  std::string message;

 private:
  Base _dom;
  int _depth = 0;

  bool Deeper() {
    if (++_depth <= MAX_JSON_DEPTH) return true;
    tooDeep = true;
    return false;
  }
};

// Finds the opening bracket that goes one level beyond MAX_JSON_DEPTH (strings and comments skipped).
size_t TooDeepByte(const std::string& text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 1;
    } else if (c == '[' || c == '{') {
      if (++depth > MAX_JSON_DEPTH) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

// Where in the document a byte lies, as a path of keys and list indices ("objects[0].components[1].speed");
// empty at the top level. Runs only after a failure, so a clean load pays nothing for it.
class PathTracker : public nlohmann::json_sax<Json> {
 public:

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override {
    Value();
    _frames.push_back({false, 0, {}});
    return true;
  }
  bool start_array(std::size_t) override {
    Value();
    _frames.push_back({true, 0, {}});
    return true;
  }
  bool key(string_t& k) override {
    _frames.back().key = k;
    return true;
  }
  bool end_object() override {
    _frames.pop_back();
    return true;
  }
  bool end_array() override {
    _frames.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  std::string Path() const {
    // The walk stopped just before the failing value: the innermost list's next element is the one.
    std::vector<std::string> parts;
    for (size_t i = 0; i < _frames.size(); ++i) {
      const Frame& f = _frames[i];
      if (f.array) parts.push_back("[" + std::to_string(i + 1 == _frames.size() ? f.count : f.count - 1) + "]");
      else if (!f.key.empty()) parts.push_back(f.key);
    }
    // A very deep place keeps its first and last steps.
    constexpr size_t KEEP = 4;
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts.size() > 3 * KEEP && i == KEEP) {
        out += "...(" + std::to_string(parts.size() - 2 * KEEP) + " more)...";
        i = parts.size() - KEEP;
      }
      if (!out.empty() && parts[i][0] != '[') out += ".";
      out += parts[i];
    }
    return out;
  }

 private:
  struct Frame {
    bool array;
    size_t count;
    std::string key;
  };
  std::vector<Frame> _frames;

  bool Value() {
    if (!_frames.empty() && _frames.back().array) ++_frames.back().count;
    return true;
  }
};

std::string PathAt(const std::string& text, size_t byte) {
  PathTracker tracker;
  // The text is cut just before the failing value; the walk ends at the cut.
  Json::sax_parse(text.substr(0, std::min(byte, text.size())), &tracker, Json::input_format_t::json, false, true);
  return tracker.Path();
}

}  // namespace

Result<Json> ParseJsonText(const std::string& text, const std::string& displayPath) {
  Json doc;
  CheckedDomParser sax(doc);
  const bool ok = Json::sax_parse(text, &sax, Json::input_format_t::json, true, true);
  if (ok && !sax.failed && !sax.tooDeep) return doc;
  size_t byte = 0;
  std::string message;
  if (sax.tooDeep) {
    byte = TooDeepByte(text);
    message = "lists and objects nest deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
  } else if (sax.errorId == 406) {  // a number too large for a double
    byte = sax.errorByte > sax.lastToken.size() ? sax.errorByte - sax.lastToken.size() : 0;
    message = "the number " + sax.lastToken + " is beyond the range of a double (about 1.8e308)";
  } else {
    byte = sax.errorByte > 0 ? sax.errorByte - 1 : 0;
    message = sax.message;
    auto pos = message.find("syntax error");
    if (pos != std::string::npos) message = message.substr(pos);
  }
  std::string where = displayPath + ":" + LineColumn(text, byte) + ": ";
  if (sax.tooDeep || sax.errorId == 406) {
    const std::string path = PathAt(text, byte);
    if (!path.empty()) where += path + ": ";
  }
  return MakeError(where + message);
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
  if (!rec) {
    std::string hint = DidYouMean(type, TypeRegistry::Instance().Names(TypeKind::Record));
    return MakeError(path + ": type: unknown record type \"" + type + "\"" + (hint.empty() ? "" : "; " + hint));
  }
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

namespace {
// The written subtree and the assets its fields hold, which the copy shares.
struct CopyText {
  Json objects;
  std::vector<std::shared_ptr<void>> carried;
};

CopyText WriteForCopy(const SceneObject& original) {
  // Number the subtree in pre-order, as the builder will.
  std::map<const SceneObject*, int64_t> local;
  std::function<void(const SceneObject&)> number = [&](const SceneObject& o) {
    local[&o] = static_cast<int64_t>(local.size());
    for (auto& c : o.Children())
      if (!c->IsGone()) number(*c);
  };
  number(original);
  SaveContext sc;
  CopyText text;
  sc.carriedAssets = &text.carried;
  sc.writeRef = [&](const SceneObject* target, Json& out) {
    auto it = local.find(target);
    out = Json::object();
    if (it != local.end()) out["$local"] = it->second;
    else out["$instance"] = target->InstanceId();
  };
  text.objects = Json::array();
  text.objects.push_back(WriteObject(original, sc));
  return text;
}

std::shared_ptr<SceneObject> BuildCopy(const CopyText& text, const std::string& displayPath) {
  Engine* engine = Engine::Current();
  AssetStore* assets = engine ? engine->FindService<AssetStore>() : nullptr;
  auto outside = [engine](const RefSpec& refSpec, std::string* why) -> SceneObject* {
    if (refSpec.instance >= 0 && engine) {
      if (SceneObject* o = engine->FindByInstanceId(refSpec.instance)) return o;
    }
    *why = "the referenced object is gone";
    return nullptr;
  };
  auto built = BuildObjects(text.objects, displayPath, assets, outside, nullptr, &text.carried);
  for (auto& e : built.errors) Log::Warning(e);
  if (built.roots.empty()) return nullptr;
  return built.roots.front();
}
}  // namespace

struct ObjectTreeCopier::Written {
  CopyText text;
  std::string displayPath;
};

ObjectTreeCopier::ObjectTreeCopier(const SceneObject& original)
    : _written(std::make_unique<Written>(Written{WriteForCopy(original), "copy of " + original.Path()})) {}

ObjectTreeCopier::~ObjectTreeCopier() = default;

std::shared_ptr<SceneObject> ObjectTreeCopier::Build() const { return BuildCopy(_written->text, _written->displayPath); }

std::shared_ptr<SceneObject> CloneObjectTree(const SceneObject& original) {
  return BuildCopy(WriteForCopy(original), "copy of " + original.Path());
}

}  // namespace zr
