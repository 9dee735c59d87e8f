/*
 * Turns JSON files into scenes, prefabs and data records, and copies live object trees by writing
 * them as JSON and building that again. ReadContentFile tries the simdjson reader first and falls
 * back to the nlohmann one; for object files the root then goes through ObjectsOf to BuildObjects,
 * where Builder makes the tree. Problems gather in a LoadContext instead of stopping the build,
 * and references are resolved once the whole tree stands, since they may name later objects.
 * Copies join the same path at BuildObjects, with "$local" and "$instance" references. The fast
 * parsers are a per-thread stack, so nested loads must end in reverse order.
 */
#include "platform/scene/SceneFile.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include <simdjson.h>

#include "platform/core/Log.h"
#include "platform/scene/Clone.h"
#include "platform/scene/Registry.h"
#include "platform/runtime/Engine.h"

namespace zr {

namespace {

// Line and column both start at 1, and the column counts bytes, not characters. In "ab\ncd" byte 4
// (the d) gives "2:2". A byte past the end gives the position just after the text.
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

// Same order as ObjectKey, whose values index this table; the assertion checks only the count, not
// the order.
constexpr std::string_view OBJECT_KEYS[] = {"name", "id", "tag", "active", "transform", "rect", "components", "children"};
enum ObjectKey { NAME, ID, TAG, ACTIVE, TRANSFORM, RECT, COMPONENTS, CHILDREN, KEYS };
static_assert(std::size(OBJECT_KEYS) == KEYS);

// The slot of an object key, KEYS for an unknown one.
inline size_t ObjectKeyOf(std::string_view k) {
  // Sorting by length first leaves at most two names to compare. A new key needs a case here, or
  // Build reports it as unknown, and also an entry in the table, the enum and the initializer of
  // values in Build.
  switch (k.size()) {
    case 2: return IsKey(k, "id") ? ID : KEYS;
    case 3: return IsKey(k, "tag") ? TAG : KEYS;
    case 4: return IsKey(k, "name") ? NAME : IsKey(k, "rect") ? RECT : KEYS;
    case 6: return IsKey(k, "active") ? ACTIVE : KEYS;
    case 8: return IsKey(k, "children") ? CHILDREN : KEYS;
    case 9: return IsKey(k, "transform") ? TRANSFORM : KEYS;
    case 10: return IsKey(k, "components") ? COMPONENTS : KEYS;
    default: return KEYS;
  }
}

// Lives for one BuildObjects call. The raw pointers it keeps do not own the objects; the parents
// and the list of roots do.
struct Builder {
  explicit Builder(LoadContext& c) : ctx(c) {}
  LoadContext& ctx;
  // The views point into the ids stored in the objects, so an id must not be changed while the map
  // is in use.
  std::unordered_map<std::string_view, SceneObject*> ids;  // keys are the objects' own ids
  // Position in this list is the number a "$local" reference uses, so the order here must stay the
  // one WriteForCopy counts in.
  std::vector<SceneObject*> preorder;
  // The component types found last (files use a few types over and over): looked at before the registry.
  static constexpr size_t RECENT_TYPES = 8;
  // Filled as a ring: with 8 slots the ninth new type overwrites slot 0.
  const TypeInfo* recentTypes[RECENT_TYPES] = {};
  size_t nextRecent = 0;

  const TypeInfo* FindType(std::string_view type) {
    for (const TypeInfo* t : recentTypes)
      if (t && SameText(t->name, type)) return t;
    // A name the registry does not know is not remembered, so it takes no slot and is looked up
    // again the next time.
    const TypeInfo* info = TypeRegistry::Instance().Find(type);
    if (info) {
      recentTypes[nextRecent] = info;
      nextRecent = (nextRecent + 1) % RECENT_TYPES;
    }
    return info;
  }

  // Builds the object and its subtree; a child is adopted by its parent at once (so that its path names it
  // while it is read).
  std::shared_ptr<SceneObject> Build(JsonView j, SceneObject* parent, size_t index, int depth = 1) {
    // Set before anything is read, because until the object exists its parent and index are the
    // only way to say where a problem is.
    ctx.SetObjectIndex(parent, index);
    if (!j.IsObject()) {
      ctx.Fail("expected an object, got " + j.KindName());
      return nullptr;
    }
    // One pass over the keys: the value of each known key (its last occurrence), and whether any is unknown.
    JsonView values[KEYS] = {j, j, j, j, j, j, j, j};
    // A slot of values means something only where has is true; the others hold j itself as a
    // filler.
    bool has[KEYS] = {};
    bool unknown = false;
    for (auto& it : j.Items()) {
      const size_t k = ObjectKeyOf(it.Key());
      if (k == KEYS) {
        unknown = true;
        continue;
      }
      values[k] = it.Value();
      has[k] = true;
    }
    // A name that is missing or not a string leaves this default, so the rest of the object is
    // still read and its problems are reported in the same run.
    std::string name = "Object";
    if (has[NAME]) {
      if (values[NAME].IsString()) name = values[NAME].AsString();
      else {
        LoadContext::FieldScope s(ctx, "name");
        ctx.Fail("expected a string, got " + values[NAME].KindName());
      }
    }
    auto obj = std::make_shared<SceneObject>(std::move(name));
    obj->Reserve(has[COMPONENTS] ? values[COMPONENTS].Size() : 0, has[CHILDREN] ? values[CHILDREN].Size() : 0);
    if (parent) parent->AdoptChild(obj);
    ctx.SetObject(obj.get());
    // Added before the children are built, which is what makes the list pre-order. An entry that
    // is not an object returned earlier and takes no number.
    preorder.push_back(obj.get());
    // Unknown keys get a second pass because the first one runs before the object exists; by now
    // ctx names the object in the message. Files without unknown keys skip it.
    if (unknown)
      for (auto& it : j.Items()) {
        const std::string_view key = it.Key();
        if (ObjectKeyOf(key) == KEYS) {
          LoadContext::FieldScope s(ctx, key);
          std::string hint = DidYouMean(key, {std::begin(OBJECT_KEYS), std::end(OBJECT_KEYS)});
          ctx.Fail("unknown object key \"" + std::string(key) + "\"" + (hint.empty() ? "" : "; " + hint) +
                   " (keys: name, id, tag, active, transform, rect, components, children)");
        }
      }
    // Hands a string value to its setter; a missing key does nothing, and a value of another kind
    // is reported and leaves the object as it was.
    auto str = [&](int slot, auto setter) {
      const JsonView s = values[slot];
      if (has[slot]) {
        LoadContext::FieldScope f(ctx, OBJECT_KEYS[slot]);
        if (!s.IsString()) ctx.Fail("expected a string, got " + s.KindName());
        else setter(s.AsStringView());
      }
    };
    str(ID, [&](std::string_view id) {
      // An empty id counts as no id, so several objects may have one without clashing.
      if (id.empty()) return;
      if (auto it = ids.find(id); it != ids.end()) {
        ctx.Fail("id \"" + std::string(id) + "\" is used twice (also by " + it->second->Path() + ")");
        // The second object still gets the id, but the map keeps the first, so "#id" references
        // resolve to the first. The recorded problem makes a file load fail.
        obj->SetStableId(std::string(id));
        return;
      }
      // The id must be stored in the object before the map entry is made, since the entry's key is
      // a view of the stored string.
      obj->SetStableId(std::string(id));
      ids.emplace(obj->StableId(), obj.get());
    });
    str(TAG, [&](std::string_view t) { obj->SetTag(std::string(t)); });
    if (has[ACTIVE]) {
      LoadContext::FieldScope s(ctx, "active");
      bool a = true;
      // Applied only when the value could be read; otherwise the object keeps the state it was
      // created with.
      if (FieldCodec<bool>::Read(a, values[ACTIVE], ctx)) obj->SetActiveSelfNoNotify(a);
    }
    // A null pointer stands for a missing key; with both missing the object keeps the pose it was
    // created with.
    ReadTransform(has[TRANSFORM] ? &values[TRANSFORM] : nullptr, has[RECT] ? &values[RECT] : nullptr, *obj);
    if (has[COMPONENTS]) {
      const JsonView v = values[COMPONENTS];
      if (!v.IsArray()) {
        LoadContext::FieldScope s(ctx, "components");
        ctx.Fail("expected a list of components, got " + v.KindName());
      } else {
        size_t i = 0;
        for (auto& it : v.Items()) ReadComponent(it.Value(), *obj, i++);
      }
    }
    // Children come after everything else of this object: each nested Build points ctx at another
    // object and does not set it back, so a problem reported later would name the wrong one.
    if (has[CHILDREN]) {
      const JsonView v = values[CHILDREN];
      ctx.SetObject(obj.get());
      if (!v.IsArray()) {
        LoadContext::FieldScope s(ctx, "children");
        ctx.Fail("expected a list of objects, got " + v.KindName());
      } else if (depth >= MAX_OBJECT_DEPTH && v.Size() > 0) {
        // The root has depth 1, so objects at depth MAX_OBJECT_DEPTH are still built, and an empty
        // children list there is accepted. The limit also bounds the recursion of Build.
        LoadContext::FieldScope s(ctx, "children");
        ctx.Fail("objects nest deeper than " + std::to_string(MAX_OBJECT_DEPTH) + " levels");
      } else {
        size_t i = 0;
        // The result is not needed, as the child already belongs to its parent. The index counts
        // failed entries too, so messages give the position in the file.
        for (auto& it : v.Items()) Build(it.Value(), obj.get(), i++, depth + 1);
      }
    }
    return obj;
  }

  // Applies each key as it is met, and only if its value could be read, so one bad key does not
  // cost the others. With both "transform" and "rect" neither is applied.
  void ReadTransform(const JsonView* transform, const JsonView* rect, SceneObject& obj) {
    const bool hasT = transform != nullptr, hasR = rect != nullptr;
    const JsonView t = hasT ? *transform : JsonView(nullptr, nullptr, 0);
    const JsonView r = hasR ? *rect : JsonView(nullptr, nullptr, 0);
    Transform& tr = obj.GetTransform();
    if (hasT && hasR) {
      LoadContext::FieldScope s(ctx, "rect");
      ctx.Fail("an object has either \"transform\" or \"rect\", not both");
      return;
    }
    if (hasT) {
      LoadContext::FieldScope s(ctx, "transform");
      if (!t.IsObject()) {
        ctx.Fail("expected an object, got " + t.KindName());
        return;
      }
      for (auto& it : t.Items()) {
        const std::string_view k = it.Key();
        LoadContext::FieldScope f(ctx, LoadContext::Member(k));
        Vec3 v;
        if (IsKey(k, "position")) {
          if (FieldCodec<Vec3>::Read(v, it.Value(), ctx)) tr.SetLocalPosition(v);
        } else if (IsKey(k, "rotation")) {
          if (FieldCodec<Vec3>::Read(v, it.Value(), ctx)) tr.SetLocalEulerAngles(v);
        } else if (IsKey(k, "scale")) {
          if (FieldCodec<Vec3>::Read(v, it.Value(), ctx)) tr.SetLocalScale(v);
        } else {
          std::string hint = DidYouMean(k, {"position", "rotation", "scale"});
          ctx.Fail("unknown key" + (hint.empty() ? "" : "; " + hint) + " (transform keys: position, rotation, scale)");
        }
      }
    }
    if (hasR) {
      // Done before the value is looked at, so that an empty "rect": {} still makes a rectangle.
      // LeaveOutFresh depends on this when it strips every member of a rect.
      tr.SetRect(true);
      LoadContext::FieldScope s(ctx, "rect");
      if (!r.IsObject()) {
        ctx.Fail("expected an object, got " + r.KindName());
        return;
      }
      for (auto& it : r.Items()) {
        const std::string_view k = it.Key();
        LoadContext::FieldScope f(ctx, LoadContext::Member(k));
        const JsonView value = it.Value();
        Vec2 v;
        Vec3 v3;
        if (IsKey(k, "anchorMin")) {
          if (FieldCodec<Vec2>::Read(v, value, ctx)) tr.SetAnchorMin(v);
        } else if (IsKey(k, "anchorMax")) {
          if (FieldCodec<Vec2>::Read(v, value, ctx)) tr.SetAnchorMax(v);
        } else if (IsKey(k, "anchors")) {  // shorthand: [minX, minY, maxX, maxY]
          // [0, 0.5, 1, 0.5] gives the minimum (0, 0.5) and the maximum (1, 0.5). If "anchorMin"
          // or "anchorMax" is there too, the key walked last wins.
          float a[4];
          if (ReadFloats(value, a, 4, 4, ctx, "[minX, minY, maxX, maxY]")) {
            tr.SetAnchorMin({a[0], a[1]});
            tr.SetAnchorMax({a[2], a[3]});
          }
        } else if (IsKey(k, "position")) {
          // In a rect "position" is the two-number anchored position, not the three-number local
          // position it means in a transform.
          if (FieldCodec<Vec2>::Read(v, value, ctx)) tr.SetAnchoredPosition(v);
        } else if (IsKey(k, "size")) {
          if (FieldCodec<Vec2>::Read(v, value, ctx)) tr.SetSizeDelta(v);
        } else if (IsKey(k, "pivot")) {
          if (FieldCodec<Vec2>::Read(v, value, ctx)) tr.SetPivot(v);
        } else if (IsKey(k, "rotation")) {
          if (FieldCodec<Vec3>::Read(v3, value, ctx)) tr.SetLocalEulerAngles(v3);
        } else if (IsKey(k, "scale")) {
          if (FieldCodec<Vec3>::Read(v3, value, ctx)) tr.SetLocalScale(v3);
        } else {
          std::string hint =
              DidYouMean(k, {"anchorMin", "anchorMax", "anchors", "position", "size", "pivot", "rotation", "scale"});
          ctx.Fail("unknown key" + (hint.empty() ? "" : "; " + hint) +
                   " (rect keys: anchorMin, anchorMax, anchors, position, size, pivot, rotation, scale)");
        }
      }
    }
  }

  // Finds "type" and "enabled" first, wherever they stand among the keys, because the type decides
  // how the other keys are read. A component without a known type is reported and left out; its
  // siblings are still read.
  void ReadComponent(JsonView j, SceneObject& obj, size_t index) {
    LoadContext::FieldScope s(ctx, "components");
    LoadContext::FieldScope si(ctx, LoadContext::Index(index));
    if (!j.IsObject()) {
      ctx.Fail("expected a component {\"type\": ...}, got " + j.KindName());
      return;
    }
    // Both start as j only to have a value; hasType and hasEnabled tell whether they were set. If
    // a key is repeated, the last one counts.
    JsonView t = j, e = j;
    bool hasType = false, hasEnabled = false;
    for (auto& it : j.Items()) {
      const std::string_view key = it.Key();
      if (IsKey(key, "type")) {
        t = it.Value();
        hasType = true;
      } else if (IsKey(key, "enabled")) {
        e = it.Value();
        hasEnabled = true;
      }
    }
    if (!hasType || !t.IsString()) {
      ctx.Fail("component has no \"type\"");
      return;
    }
    const std::string_view type = t.AsStringView();
    auto& reg = TypeRegistry::Instance();
    const TypeInfo* info = FindType(type);
    // The registry holds record types under names as well, so the kind is checked too: a record's
    // name is not accepted as a component.
    if (!info || info->kind != TypeKind::Component) {
      std::string hint = DidYouMean(type, reg.Names(TypeKind::Component));
      ctx.Fail("unknown component type \"" + std::string(type) + "\"" + (hint.empty() ? "" : "; " + hint));
      return;
    }
    void* self = nullptr;
    auto comp = reg.CreateComponent(*info, &self);
    LoadContext::FieldScope named(ctx, LoadContext::Whole(info->name));
    if (hasEnabled) {
      LoadContext::FieldScope f(ctx, LoadContext::Member("enabled"));
      bool en = true;
      if (FieldCodec<bool>::Read(en, e, ctx)) comp->SetEnabledNoNotify(en);
    }
    // Both keys were dealt with above; without this list ReadFields would be handed them as if
    // they were fields of the type.
    static const std::string_view skip[] = {"type", "enabled"};
    ReadFields(*info, self, j, ctx, skip);
    // Reached even when some fields failed. A file load is then refused because of the recorded
    // problems, while BuildCopy only warns and keeps the component.
    obj.AddComponentUnattached(std::move(comp));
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

  // The false turns off the exceptions of the DOM builder, so failures come back as return values.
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
  // A template because the parser passes different exception types here, one for syntax errors and
  // one for numbers out of range. Returning false ends the parse.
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
    // Exactly MAX_JSON_DEPTH open brackets are accepted. One more returns false, which stops the
    // parser without a call to parse_error, so ParseJsonText has to look at tooDeep as well.
    if (++_depth <= MAX_JSON_DEPTH) return true;
    tooDeep = true;
    return false;
  }
};

// Finds the opening bracket that goes one level beyond MAX_JSON_DEPTH (strings and comments skipped).
size_t TooDeepByte(const std::string& text) {
  // Counts as CheckedDomParser does and against the same limit, so it stops at the bracket the
  // parser refused.
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Brackets inside a string do not count. A backslash skips the next character, so an escaped
      // quote does not end the string.
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      // Leaves i on the closing slash, and the loop's own step moves past it. A comment without an
      // end runs to the end of the text.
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
    // Counted in the enclosing list before the new frame goes on, since an object or list is
    // itself an element of that list.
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
    // The key stays in place after its value is done, until the next key replaces it, so at the
    // cut it names the value being read.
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
  // Stops the walk at the cut and leaves the frames of the still open brackets for Path to read.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  std::string Path() const {
    // The walk stopped just before the failing value: the innermost list's next element is the one.
    std::vector<std::string> parts;
    for (size_t i = 0; i < _frames.size(); ++i) {
      const Frame& f = _frames[i];
      // An outer list has already counted the element the walk is inside, hence count - 1; the
      // innermost has not counted the failing one, hence count. In {"objects":[{},{"size":[1,2,
      // the counts are 2 and 2, which gives "objects[1].size[2]".
      if (f.array) parts.push_back("[" + std::to_string(i + 1 == _frames.size() ? f.count : f.count - 1) + "]");
      else if (!f.key.empty()) parts.push_back(f.key);
    }
    // A very deep place keeps its first and last steps.
    constexpr size_t KEEP = 4;
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
      // With 20 steps the first 4 are written, then "...(12 more)...", then i jumps to 16 for the
      // last 4. Paths of up to 12 steps are written in full.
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
    // Only lists count their values; in an object the key tells the place.
    if (!_frames.empty() && _frames.back().array) ++_frames.back().count;
    return true;
  }
};

// Parses the text a second time up to the cut. That parse is bound to fail on the missing rest,
// which is expected: only the frames left open matter, so its result is ignored.
std::string PathAt(const std::string& text, size_t byte) {
  PathTracker tracker;
  // The text is cut just before the failing value; the walk ends at the cut.
  Json::sax_parse(text.substr(0, std::min(byte, text.size())), &tracker, Json::input_format_t::json, false, true);
  return tracker.Path();
}

}  // namespace

// Gives the document, or one message of the form path:line:column: text. Nesting and number
// failures also name the place by keys and indices; a syntax error has line and column only.
Result<Json> ParseJsonText(const std::string& text, const std::string& displayPath) {
  Json doc;
  CheckedDomParser sax(doc);
  // The two flags demand that nothing follows the document and let comments pass.
  const bool ok = Json::sax_parse(text, &sax, Json::input_format_t::json, true, true);
  if (ok && !sax.failed && !sax.tooDeep) return doc;
  size_t byte = 0;
  std::string message;
  if (sax.tooDeep) {
    byte = TooDeepByte(text);
    message = "lists and objects nest deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
  } else if (sax.errorId == 406) {  // a number too large for a double
    // errorByte lies just past the number, so its length is taken off to reach its first
    // character: the 5 characters of 1e999 ending at byte 17 give 12. PathAt needs this start, or
    // it would read part of the number.
    byte = sax.errorByte > sax.lastToken.size() ? sax.errorByte - sax.lastToken.size() : 0;
    message = "the number " + sax.lastToken + " is beyond the range of a double (about 1.8e308)";
  } else {
    // The parser counts the characters it has read, so the offending one is at the count minus 1.
    byte = sax.errorByte > 0 ? sax.errorByte - 1 : 0;
    message = sax.message;
    auto pos = message.find("syntax error");
    // Drops the library's prefix, which holds its own error number and position; where already
    // says the place.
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
  // Taken in whole, because a failure needs the text again to work out its line, column and path.
  ss << in.rdbuf();
  return ParseJsonText(ss.str(), displayPath);
}

// Builds all the objects, then resolves their references. Problems do not empty the result: roots
// and errors can both be filled, and the caller decides whether the objects are still wanted.
// outside may be empty; it is asked for references that cannot be met within this tree.
BuiltObjects BuildObjects(JsonView objects, const std::string& displayPath, AssetStore* assets,
                          std::function<SceneObject*(const RefSpec&, std::string*)> outside,
                          std::vector<SceneObject*>* preorderOut,
                          const std::vector<std::shared_ptr<void>>* carriedAssets) {
  BuiltObjects out;
  LoadContext ctx;
  ctx.file = displayPath;
  ctx.assets = assets;
  ctx.carriedAssets = carriedAssets;
  Builder b{ctx};
  if (!objects.IsArray()) {
    ctx.Fail("\"objects\" must be a list");
    out.errors = ctx.errors;
    return out;
  }
  {
    size_t i = 0;
    for (auto& it : objects.Items()) {
      auto o = b.Build(it.Value(), nullptr, i++);
      // An entry that is not an object gives null and is left out, so a position in roots can
      // differ from the one in the file.
      if (o) out.roots.push_back(o);
    }
  }
  auto& roots = out.roots;
  auto& pre = b.preorder;
  auto& ids = b.ids;
  // Tries the forms in turn: a number in this tree, the instance id of a live object, "#id", then
  // a path of names. It captures the locals of this function by reference, so it must not be
  // called after the return.
  ctx.resolve = [&](const RefSpec& refSpec, std::string* why) -> SceneObject* {
    if (refSpec.local >= 0) {
      if (static_cast<size_t>(refSpec.local) < pre.size()) return pre[static_cast<size_t>(refSpec.local)];
      *why = "no such object";
      return nullptr;
    }
    if (refSpec.instance >= 0) return outside ? outside(refSpec, why) : nullptr;
    const std::string_view t = refSpec.text;
    if (!t.empty() && t[0] == '#') {
      // Ids of this tree come first; outside is asked only when none matches.
      auto it = ids.find(t.substr(1));
      if (it != ids.end()) return it->second;
      if (outside) return outside(refSpec, why);
      *why = "no object has the id \"" + std::string(t.substr(1)) + "\"";
      return nullptr;
    }
    // Path from the file's roots.
    size_t start = 0;
    const std::vector<std::shared_ptr<SceneObject>>* level = &roots;
    SceneObject* cur = nullptr;
    // Takes one name per round. For "A/B" the first round finds "A" among the roots and moves
    // start to 2; the second finds "B" among the children of A and, with no slash left, returns
    // it. The first object with a matching name is taken and there is no way back: with two roots
    // called "A", only the children of the first are searched.
    while (true) {
      size_t slash = t.find('/', start);
      std::string_view part = t.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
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
      if (slash == std::string_view::npos) return cur;
      level = &cur->Children();
      start = slash + 1;
    }
  };
  // Has to wait until all roots are built and resolve is set, because a reference may point to an
  // object further down the file.
  ctx.RunDeferred();
  out.errors = std::move(ctx.errors);
  out.repeatedKey = ctx.repeatedKey;
  // These are plain pointers; they stay good only while the caller keeps the objects in roots
  // alive.
  if (preorderOut) *preorderOut = pre;
  return out;
}

namespace {
// One problem per line, with no break at the end; LintFile takes the text apart again at the line
// breaks.
std::string JoinErrors(const std::vector<std::string>& errors) {
  std::string s;
  for (auto& e : errors) s += (s.empty() ? "" : "\n") + e;
  return s;
}

// A plain switch that guards no other data, so relaxed access is enough. A read in progress keeps
// the reader it began with.
std::atomic<bool> g_fastReader{true};

// The fast reader: a document parser that fills a reused tape instead of building a tree of values. One
// parser per level of loads in progress on a thread (a scene's data assets are read while the scene is).
// Each keeps the text buffer it read its last file into, so that a load allocates nothing in the common case.
struct FastParser {
  simdjson::dom::parser parser;
  std::unique_ptr<char[]> text;
  size_t capacity = 0;  // bytes of text, padding not counted
};
struct FastParsers {
  // Held by pointer, so that a nested load that adds a parser does not move the one an outer load
  // still has views into.
  std::vector<std::unique_ptr<FastParser>> parsers;
  // Parsers below this index belong to loads in progress; the one at this index is the next to
  // hand out.
  size_t inUse = 0;
};

// Reads the whole file into the parser's buffer, followed by the padding the parser reads past the end.
bool ReadWhole(const std::string& fullPath, FastParser& p, size_t* size) {
  // Gives false on failure without a message, since the caller then turns to ReadJsonFile, which
  // reports it.
  const int fd = open(fullPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Only a regular file has a size to plan the buffer by; a directory or pipe is turned down here.
  const size_t want = ok ? static_cast<size_t>(st.st_size) : 0;
  if (ok && want > p.capacity) {
    // The buffer only grows. After a file of 100 bytes, one of 60 uses the same buffer, and its
    // padding still fits behind it.
    p.text.reset(new char[want + simdjson::SIMDJSON_PADDING]);
    p.capacity = want;
  }
  size_t got = 0;
  while (ok && got < want) {
    const ssize_t n = read(fd, p.text.get() + got, want - got);
    // A signal may interrupt the call before anything is read; it is simply repeated. A result of
    // 0 means that the file became shorter than its size said, and counts as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else got += static_cast<size_t>(n);
  }
  // A file that grew while it was read is left to the document reader.
  char extra;
  if (ok && read(fd, &extra, 1) != 0) ok = false;
  close(fd);
  if (!ok) return false;
  // Happens when the first file read into this buffer is empty: nothing was allocated above, yet
  // the padding needs a place.
  if (!p.text) {
    p.text.reset(new char[simdjson::SIMDJSON_PADDING]);
    p.capacity = 0;
  }
  // Clears what a longer earlier file may have left behind the new text.
  std::memset(p.text.get() + got, 0, simdjson::SIMDJSON_PADDING);
  *size = got;
  return true;
}
thread_local FastParsers t_fastParsers;

// Blanks comments ("//" to the end of the line, "/* ... */") and a leading byte-order mark with spaces, keeping
// every line break, so that the text parses as plain JSON with the same lines and columns. False when a block
// comment does not end or holds a NUL byte (the document reader then says so).
bool BlankComments(char* text, size_t size) {
  if (size >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text[0] = text[1] = text[2] = ' ';
  // Past the last "//" or "/*" there is no comment: the text up to it is walked, the rest is not looked at.
  size_t last = std::string::npos;
  // Searches backwards one slash at a time. A "//" inside a string may be taken for the last one;
  // that only makes the walk below go further, since the walk itself skips strings.
  for (size_t n = size; n > 0;) {
    const void* q = memrchr(text, '/', n);
    if (!q) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(q) - text);
    if (at + 1 < size && (text[at + 1] == '/' || text[at + 1] == '*')) {
      last = at;
      break;
    }
    n = at;
  }
  if (last == std::string::npos) return true;
  for (size_t i = 0; i <= last && i < size;) {
    const char c = text[i];
    if (c == '"') {
      // Strings are stepped over whole, with escaped characters, so that slashes in a string value
      // stay as they are.
      for (++i; i < size && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
    } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      // A line comment ends at a line break of either kind, or at a NUL byte (as the document reader has it).
      for (; i < size && text[i] != '\n' && text[i] != '\r' && text[i] != '\0'; ++i) text[i] = ' ';
    } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
      size_t end = i + 2;
      while (end + 1 < size && !(text[end] == '*' && text[end + 1] == '/') && text[end] != '\0') ++end;
      // Part of the text may be blanked by now. That does no harm, as the document reader reads
      // the file again into a buffer of its own.
      if (end + 1 >= size || text[end] == '\0') return false;
      for (; i < end + 2; ++i)
        if (text[i] != '\n') text[i] = ' ';
    } else {
      ++i;
    }
  }
  return true;
}

// A file read by the fast reader; Ok() is false when the fast reader cannot read it as the document reader
// would (then the document reader reads it and has the last word, messages included).
class FastFile {
 public:
  // Each early return leaves _ok false. Root() looks into the pooled parser's memory, so it and
  // all views taken from it are valid only while this FastFile lives.
  explicit FastFile(const std::string& fullPath) {
    if (!g_fastReader.load(std::memory_order_relaxed)) return;
    FastParsers& pool = t_fastParsers;
    if (pool.inUse == pool.parsers.size()) {
      auto p = std::make_unique<FastParser>();
      // Sets the nesting limit along with a first capacity; a file beyond the limit fails to parse
      // here and goes to the document reader for its message.
      if (p->parser.allocate(4096, MAX_JSON_DEPTH) != simdjson::SUCCESS) return;
      pool.parsers.push_back(std::move(p));
    }
    FastParser& p = *pool.parsers[pool.inUse];
    ++pool.inUse;
    // Set as soon as the slot is taken, before anything can fail, so that the destructor gives it
    // back on every later return.
    _pool = &pool;
    size_t size = 0;
    if (!ReadWhole(fullPath, p, &size)) return;
    if (!BlankComments(p.text.get(), size)) return;
    simdjson::dom::element root;
    // The false tells simdjson not to copy the text, as ReadWhole has put the padding behind it.
    if (p.parser.parse(p.text.get(), size, false).get(root) != simdjson::SUCCESS) return;
    // Word 0 of the tape is simdjson's root marker; the value of the document begins at word 1.
    _root = JsonView(p.parser.doc.tape.get(), p.parser.doc.string_buf.get(), 1);
    _ok = true;
  }
  ~FastFile() {
    // Frees the topmost slot, whichever object calls it, so FastFile objects on a thread must end
    // in the reverse order of their making. A copy would free a slot twice, hence no copying.
    if (_pool) --_pool->inUse;
  }
  FastFile(const FastFile&) = delete;
  FastFile& operator=(const FastFile&) = delete;
  bool Ok() const { return _ok; }
  JsonView Root() const { return _root; }

 private:
  FastParsers* _pool = nullptr;
  bool _ok = false;
  JsonView _root{nullptr, nullptr, 0};
};

// Reads path through read(root, &repeated): first with the fast reader, and again with the document reader when
// the fast one cannot read the file or the result has a problem or a repeated key (so that every message, and
// the rule for a key written twice, stay the document reader's).
template <class T, class Read>
Result<T> ReadContentFile(AssetStore& assets, const std::string& path, Read read) {
  const std::string full = assets.FullPath(path);
  {
    // The scope ends the fast reader before the document reader starts and gives its slot back.
    // The result must not hold views into root, which are gone by then.
    FastFile fast(full);
    if (fast.Ok()) {
      bool repeated = false;
      Result<T> r = read(fast.Root(), &repeated);
      if (r && !repeated) return r;
    }
  }
  // read may thus run twice for one file, so it must start afresh each time and not build on what
  // the first run left.
  auto doc = ReadJsonFile(full, path);
  if (!doc) return doc.GetError();
  bool repeated = false;
  return read(JsonView(doc.Value()), &repeated);
}

// Does not check that "objects" is a list; BuildObjects and LoadPrefabFile do that.
Result<JsonView> ObjectsOf(JsonView j, const std::string& path) {
  JsonView objects = j;
  if (!j.IsObject() || !j.Find("objects", &objects))
    return MakeError(path + ": expected an object with an \"objects\" list");
  for (auto& it : j.Items()) {
    const std::string_view k = it.Key();
    // "scene" and "comment" are accepted and otherwise not looked at; other keys are refused, so
    // that a misspelt one does not pass unnoticed.
    if (k != "objects" && k != "scene" && k != "comment")
      return MakeError(path + ": unknown key \"" + std::string(k) + "\" (keys: objects, scene)");
  }
  return objects;
}
}  // namespace

void SetFastContentReader(bool on) { g_fastReader.store(on, std::memory_order_relaxed); }

// Works on the calling thread's own parsers, so it has to run on the thread that will load. It
// makes room for two entries, a scene and a data file read within it, but creates no parser yet.
void PrepareContentReading() {
  t_fastParsers.parsers.reserve(2);
  LoadContext::PrepareThread();
}

// The scene is made only after the objects were built without a problem, so a failed load leaves
// no half-filled scene behind.
Result<std::unique_ptr<Scene>> LoadSceneFile(AssetStore& assets, const std::string& path, const std::string& name,
                                             int buildIndex) {
  return ReadContentFile<std::unique_ptr<Scene>>(
      assets, path, [&](JsonView root, bool* repeated) -> Result<std::unique_ptr<Scene>> {
        auto objects = ObjectsOf(root, path);
        if (!objects) return objects.GetError();
        auto built = BuildObjects(objects.Value(), path, &assets);
        *repeated = built.repeatedKey;
        if (!built.errors.empty()) return MakeError(JoinErrors(built.errors));
        auto scene = std::make_unique<Scene>(name, buildIndex);
        scene->SetSourcePath(path);
        for (auto& r : built.roots) scene->AdoptRoot(r);
        return scene;
      });
}

// The number of roots is checked before anything is built, so a file with several is refused
// without reading them.
Result<std::shared_ptr<SceneObject>> LoadPrefabFile(AssetStore& assets, const std::string& path) {
  return ReadContentFile<std::shared_ptr<SceneObject>>(
      assets, path, [&](JsonView root, bool* repeated) -> Result<std::shared_ptr<SceneObject>> {
        auto objects = ObjectsOf(root, path);
        if (!objects) return objects.GetError();
        if (!objects.Value().IsArray() || objects.Value().Size() != 1)
          return MakeError(path + ": a prefab has exactly one root object");
        auto built = BuildObjects(objects.Value(), path, &assets);
        *repeated = built.repeatedKey;
        if (!built.errors.empty()) return MakeError(JoinErrors(built.errors));
        // The list had one entry, and an entry that gives no object records a problem, so at this
        // point there is a root to return.
        return built.roots.front();
      });
}

// Reads one record instead of an object tree, so it sets up its own LoadContext and does not go
// through BuildObjects. self and typeName may be null; they are written only when the record was
// read without a problem.
Result<std::shared_ptr<RecordBase>> LoadDataFile(AssetStore& assets, const std::string& path, void** self,
                                                  std::string* typeName) {
  return ReadContentFile<std::shared_ptr<RecordBase>>(
      assets, path, [&](JsonView j, bool* repeated) -> Result<std::shared_ptr<RecordBase>> {
        LoadContext ctx;
        ctx.file = path;
        ctx.assets = &assets;
        if (!j.IsObject()) return MakeError(path + ": expected an object with a \"type\"");
        JsonView t = j;
        if (!j.Find("type", &t) || !t.IsString())
          return MakeError(path + ": type: a data file names its record \"type\"");
        const std::string type = t.AsString();
        const TypeInfo* info = TypeRegistry::Instance().Find(type);
        void* raw = nullptr;
        auto rec = info ? TypeRegistry::Instance().CreateRecord(*info, &raw) : nullptr;
        // Covers both a name the registry does not know and a type it makes no record for; only
        // record names are offered as a hint.
        if (!rec) {
          std::string hint = DidYouMean(type, TypeRegistry::Instance().Names(TypeKind::Record));
          return MakeError(path + ": type: unknown record type \"" + type + "\"" + (hint.empty() ? "" : "; " + hint));
        }
        {
          LoadContext::FieldScope named(ctx, LoadContext::Whole(info->name));
          static const std::string_view skip[] = {"type", "comment"};
          ReadFields(*info, raw, j, ctx, skip);
          // A data file has no scene around it, so every object reference in it becomes a problem.
          // This must be set before the deferred references run.
          ctx.resolve = [](const RefSpec&, std::string* why) -> SceneObject* {
            *why = "data files cannot reference scene objects";
            return nullptr;
          };
          ctx.RunDeferred();
        }
        *repeated = ctx.repeatedKey;
        if (!ctx.errors.empty()) return MakeError(JoinErrors(ctx.errors));
        if (self) *self = raw;
        if (typeName) *typeName = type;
        return rec;
      });
}

// Checks a file by really loading it and dropping the result, so it reports what a load would
// report. An empty list means no problem was found; empty lines are left out.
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

// The counterpart of Builder::Build: what it writes under a key must be what Build reads there.
// Empty ids and tags, an active state of true and empty lists are left out, as Build copes without
// them.
Json WriteObject(const SceneObject& o, SaveContext& ctx) {
  Json j = Json::object();
  j["name"] = o.Name();
  if (!o.StableId().empty()) j["id"] = o.StableId();
  if (!o.Tag().empty()) j["tag"] = o.Tag();
  if (!o.ActiveSelf()) j["active"] = false;
  const Transform& t = o.GetTransform();
  // Decides between "rect" and "transform"; just one is written, because ReadTransform refuses an
  // object with both.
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
    // A component that is gone is left out, as are children that are gone; WriteForCopy must skip
    // the same children when it numbers them.
    if (!c || c->IsGone()) continue;
    const TypeInfo* info = c->Type() ? c->Type() : TypeRegistry::Instance().FindByInstance(*c);
    if (!info) {
      Log::Warning("Copy of " + o.Path() + " leaves out a component of an unregistered type");
      continue;
    }
    Json cj;
    // Written apart and then merged, so that "type" and "enabled" stand beside the fields at one
    // level, where ReadComponent looks for them.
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
// A subtree written for copying, with the assets its fields name (the copies share them). A copier that builds
// many copies (inventory slots, pooled objects) also keeps the written subtree as the fast reader's tape, which
// the builder walks much faster than the document.
struct WrittenCopy {
  Json objects;
  // Shared ownership keeps these assets alive for as long as copies may still be built from this
  // object.
  std::vector<std::shared_ptr<void>> carried;
  std::unique_ptr<simdjson::dom::parser> fast;
  // Looks into the buffers of fast and is valid only together with it. The parser sits behind a
  // pointer, so moving the struct does not disturb the view.
  JsonView fastRoot{nullptr, nullptr, 0};
};

// Whether every number of j is finite: the text form writes the others as null.
bool AllFinite(const Json& j) {
  if (j.is_number_float()) return std::isfinite(j.get<double>());
  // Goes through lists and objects to any depth and stops at the first number that is infinite or
  // NaN.
  if (j.is_structured())
    for (const auto& v : j)
      if (!AllFinite(v)) return false;
  return true;
}

// Keeps the written subtree as a tape too, when its text form reads back the same.
void KeepTape(WrittenCopy& written) {
  // Each early return leaves fast empty, and BuildCopy then builds from the document, so the tape
  // is only ever a gain in speed.
  if (!g_fastReader.load(std::memory_order_relaxed) || !AllFinite(written.objects)) return;
  std::string text;
  try {
    text = written.objects.dump();
  } catch (const Json::exception&) {
    return;  // a text that is not UTF-8: the document alone keeps it as it is
  }
  auto parser = std::make_unique<simdjson::dom::parser>();
  simdjson::dom::element root;
  // The tape keeps its own copies of the strings, so text may go when this function ends.
  if (parser->parse(text).get(root) != simdjson::SUCCESS) return;
  written.fastRoot = JsonView(parser->doc.tape.get(), parser->doc.string_buf.get(), 1);
  written.fast = std::move(parser);
}

// The fields of a fresh instance of a component type, as a copy writes them (null when the type makes none).
const Json* FreshFields(const TypeInfo& info) {
  // Entries are made once per type and are not changed or removed later, so the returned pointer
  // stays good after the lock is released. A type without fields is remembered too, as null.
  static std::mutex mutex;
  static std::unordered_map<const TypeInfo*, std::unique_ptr<Json>> fresh;
  // Held while the fresh component is made. The mutex is not recursive, so a component's creation
  // must not lead back into this function.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = fresh.find(&info);
  if (it != fresh.end()) return it->second.get();
  std::unique_ptr<Json> fields;
  if (info.createComponent && info.fromComponent)
    if (std::shared_ptr<Component> c = info.createComponent())
      if (const void* self = info.fromComponent(c.get())) {
        SaveContext sc;
        // WriteForCopy writes a reference as an object with "$local" or "$instance", which does
        // not equal null, so a reference set in the original is kept when the two are compared.
        sc.writeRef = [](const SceneObject*, Json& out) { out = nullptr; };
        fields = std::make_unique<Json>();
        WriteFields(info, self, *fields, sc);
      }
  return fresh.emplace(&info, std::move(fields)).first->second.get();
}

// The pose of a fresh object, plain or a rectangle, as WriteObject writes it.
const Json& FreshPose(bool rect) {
  auto write = [](bool asRect) {
    auto o = std::make_shared<SceneObject>("fresh");
    o->GetTransform().SetRect(asRect);
    SaveContext sc;
    return WriteObject(*o, sc)[asRect ? "rect" : "transform"];
  };
  // Made on first use and shared from then on; index 0 is the plain pose, index 1 the rectangle.
  static const Json poses[2] = {write(false), write(true)};
  return poses[rect ? 1 : 0];
}

// Leaves out of a written object what a fresh object or component has anyway, so that a copy is built as from
// a file that does not name those fields (each one read is a cost paid for every copy built).
void LeaveOutFresh(Json& object) {
  auto leaveOut = [](Json& part, const Json& fresh) {
    for (auto it = part.begin(); it != part.end();) {
      auto f = fresh.find(it.key());
      // A value goes only if it equals the fresh one exactly. If a fresh scale is [1,1,1], a scale
      // of [1,1,1] is dropped and [1,2,1] stays. "type" is kept because ReadComponent cannot do
      // without it.
      if (it.key() != "type" && f != fresh.end() && *f == *it) it = part.erase(it);
      else ++it;
    }
  };
  // Only members are removed, not "rect" itself, even if nothing remains in it: the key alone
  // tells ReadTransform that the object is a rectangle.
  if (auto r = object.find("rect"); r != object.end() && r->is_object()) leaveOut(*r, FreshPose(true));
  if (auto t = object.find("transform"); t != object.end() && t->is_object()) leaveOut(*t, FreshPose(false));
  if (auto comps = object.find("components"); comps != object.end())
    for (Json& c : *comps) {
      auto type = c.find("type");
      if (type == c.end() || !type->is_string()) continue;
      const TypeInfo* info = TypeRegistry::Instance().Find(type->get_ref<const std::string&>());
      const Json* fresh = info ? FreshFields(*info) : nullptr;
      // A component whose type has no fresh fields to compare with stays written in full.
      if (fresh && fresh->is_object()) leaveOut(c, *fresh);
    }
  if (auto children = object.find("children"); children != object.end())
    for (Json& child : *children) LeaveOutFresh(child);
}

// A reference into the subtree becomes a number, so that the copy points to its own counterpart;
// one to any other object becomes an instance id, so that the copy points to the same live object
// as the original.
WrittenCopy WriteForCopy(const SceneObject& original) {
  // Number the subtree in pre-order, as the builder will.
  std::map<const SceneObject*, int64_t> local;
  std::function<void(const SceneObject&)> number = [&](const SceneObject& o) {
    // The right side is evaluated before the entry is added, so the first object gets 0. A root
    // with children A and C, where A has a child B, gives root 0, A 1, B 2, C 3, which are the
    // positions in Builder::preorder.
    local[&o] = static_cast<int64_t>(local.size());
    for (auto& c : o.Children())
      if (!c->IsGone()) number(*c);
  };
  number(original);
  SaveContext sc;
  WrittenCopy written;
  sc.carriedAssets = &written.carried;
  sc.writeRef = [&](const SceneObject* target, Json& out) {
    auto it = local.find(target);
    out = Json::object();
    if (it != local.end()) out["$local"] = it->second;
    else out["$instance"] = target->InstanceId();
  };
  written.objects = Json::array();
  written.objects.push_back(WriteObject(original, sc));
  // Runs after the whole tree is written. It removes only values a fresh object has too, and no
  // objects, so the numbers still fit.
  LeaveOutFresh(written.objects.front());
  return written;
}

// Unlike a file load, a copy with problems is still returned: they are logged as warnings, and
// null comes back only when there is no root at all.
std::shared_ptr<SceneObject> BuildCopy(const WrittenCopy& written, const std::string& displayPath) {
  Engine* engine = Engine::Current();
  AssetStore* assets = engine ? engine->FindService<AssetStore>() : nullptr;
  auto outside = [engine](const RefSpec& refSpec, std::string* why) -> SceneObject* {
    if (refSpec.instance >= 0 && engine) {
      // Looked up at build time, so an object that went away after the writing is not found.
      // Without an engine such references fail as well.
      if (SceneObject* o = engine->FindByInstanceId(refSpec.instance)) return o;
    }
    *why = "the referenced object is gone";
    return nullptr;
  };
  if (written.fast) {
    auto fast = BuildObjects(written.fastRoot, displayPath, assets, outside, nullptr, &written.carried);
    // With any problem the fast result is dropped and the copy is built again from the document,
    // so the warnings below come from one build only.
    if (fast.errors.empty() && !fast.repeatedKey && fast.roots.size() == 1) return fast.roots.front();
  }
  auto built = BuildObjects(written.objects, displayPath, assets, outside, nullptr, &written.carried);
  for (auto& e : built.errors) Log::Warning(e);
  if (built.roots.empty()) return nullptr;
  return built.roots.front();
}
}  // namespace

// Defined here so that the copier's header need not know about the parsers and documents inside.
struct ObjectTreeCopier::Written {
  WrittenCopy copy;
  std::string displayPath;
};

// Takes a snapshot: later changes to the original do not show in the copies. The tape is worth
// making here because Build may run many times.
ObjectTreeCopier::ObjectTreeCopier(const SceneObject& original)
    : _written(std::make_unique<Written>(Written{WriteForCopy(original), "copy of " + original.Path()})) {
  KeepTape(_written->copy);
}

// Defaulted here and not in the class, because deleting the unique_ptr needs the full definition
// of Written.
ObjectTreeCopier::~ObjectTreeCopier() = default;

std::shared_ptr<SceneObject> ObjectTreeCopier::Build() const { return BuildCopy(_written->copy, _written->displayPath); }

// Makes no tape, since for a single copy the extra writing and parsing would serve just one build.
std::shared_ptr<SceneObject> CloneObjectTree(const SceneObject& original) {
  return BuildCopy(WriteForCopy(original), "copy of " + original.Path());
}

}  // namespace zr
