/*
 * Keeps the run-time descriptions of component and record types and uses them to build objects,
 * read and write their fields as JSON, and call their methods by name. TypeInfo objects are owned
 * by the name map; the type map and the order list hold plain pointers to them. ReadFields and
 * WriteFields walk a type's field list and leave the conversion of values to the field's own read
 * and write functions. Scene event listeners go through two stages: ReadStoredListeners checks the
 * JSON at once and defers resolving object references, then InvokeStoredListener looks up
 * component and method again by name when the event fires.
 */
#include "platform/scene/Registry.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "platform/core/Log.h"
#include "platform/scene/SceneEvent.h"

namespace zr {

// Exact comparison in registration order, so the first of two equal names wins. The result points
// into fields and stops being valid when Slot() clears that list.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

// Circular search that begins at *hint and leaves it one past the match, wrapping to 0. With
// fields a, b, c and *hint 2, looking for b tries indexes 2, 0, 1 and sets *hint to 2. A miss
// leaves *hint alone. *hint must be below the field count, because the index is wrapped by a
// single subtraction.
const FieldInfo* TypeInfo::FindField(std::string_view n, size_t* hint) const {
  const size_t count = fields.size();
  for (size_t k = 0; k < count; ++k) {
    size_t i = *hint + k;
    if (i >= count) i -= count;
    if (SameText(fields[i].name, n)) {
      *hint = i + 1 < count ? i + 1 : 0;
      return &fields[i];
    }
  }
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(const std::string& n) const {
  for (auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

// A function-local static is built on the first call, so code that runs during static
// initialisation can already register types here.
TypeRegistry& TypeRegistry::Instance() {
  static TypeRegistry registry;
  return registry;
}

// Returns the entry for the caller to fill in. A known name keeps its TypeInfo object, presenceBit
// and place in _order, so pointers to the TypeInfo survive a second registration, while pointers
// to its fields and methods do not.
TypeInfo& TypeRegistry::Slot(const std::string& name, std::type_index type) {
  auto it = _byName.find(name);
  if (it != _byName.end()) {
    // Registering again replaces the description (idempotent registration functions).
    TypeInfo& info = *it->second;
    info.fields.clear();
    info.methods.clear();
    info.bases.clear();
    info.type = type;
    _byType[type] = &info;
    return info;
  }
  auto info = std::make_unique<TypeInfo>();
  info->name = name;
  info->type = type;
  // Bits repeat after 64 types: the 65th is added when _order.size() is 64, and 64 % 64 gives bit
  // 0 again, shared with the first type. A set bit alone therefore does not identify a type.
  info->presenceBit = uint64_t{1} << (_order.size() % 64);
  // Taken before the move below empties info. The address stays good when the map grows, since the
  // map holds a pointer and not the TypeInfo itself.
  TypeInfo* raw = info.get();
  _byName.emplace(name, std::move(info));
  _byType[type] = raw;
  _order.push_back(raw);
  return *raw;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = _byName.find(name);
  return it == _byName.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
  auto it = _byType.find(type);
  return it == _byType.end() ? nullptr : it->second;
}

// Matches the exact type_index: an object of an unregistered derived class is not found through
// its registered base.
const TypeInfo* TypeRegistry::FindByInstance(const zr::Component& c) const { return Find(typeid(c)); }
const TypeInfo* TypeRegistry::FindByInstance(const RecordBase& r) const { return Find(typeid(r)); }

std::vector<const TypeInfo*> TypeRegistry::Types() const { return {_order.begin(), _order.end()}; }

std::vector<std::string> TypeRegistry::Names(TypeKind kind) const {
  std::vector<std::string> out;
  for (const TypeInfo* t : _order)
    if (t->kind == kind) out.push_back(t->name);
  return out;
}

std::shared_ptr<zr::Component> TypeRegistry::CreateComponent(const std::string& name) const {
  const TypeInfo* info = Find(name);
  if (!info || info->kind != TypeKind::Component || !info->createComponent) return nullptr;
  auto c = info->createComponent();
  // Stamping the type lets ReadComponentField and InvokeMethod use it directly and skip the lookup
  // by type.
  c->_type = info;
  return c;
}

std::shared_ptr<RecordBase> TypeRegistry::CreateRecord(const std::string& name, void** self) const {
  const TypeInfo* info = Find(name);
  return info ? CreateRecord(*info, self) : nullptr;
}

std::shared_ptr<zr::Component> TypeRegistry::CreateComponent(const TypeInfo& info) const {
  if (info.kind != TypeKind::Component || !info.createComponent) return nullptr;
  auto c = info.createComponent();
  c->_type = &info;
  return c;
}

// Also hands back the object pointer that field readers and writers take as self. makeComponent
// delivers it in one step; otherwise it is derived from the new component, and is null if the type
// has no fromComponent. Here self must not be null, unlike in CreateRecord.
std::shared_ptr<zr::Component> TypeRegistry::CreateComponent(const TypeInfo& info, void** self) const {
  if (info.kind != TypeKind::Component) return nullptr;
  std::shared_ptr<zr::Component> c;
  if (info.makeComponent) {
    c = info.makeComponent(self);
  } else {
    if (!info.createComponent) return nullptr;
    c = info.createComponent();
    *self = info.fromComponent ? info.fromComponent(c.get()) : nullptr;
  }
  c->_type = &info;
  return c;
}

std::shared_ptr<RecordBase> TypeRegistry::CreateRecord(const TypeInfo& info, void** self) const {
  if (info.kind != TypeKind::Record || !info.createRecord) return nullptr;
  auto p = info.createRecord();
  // asRecordBase is called unchecked, so a record type that sets createRecord has to set it too.
  // *self gets the address held before this conversion, as the base pointer may differ from it.
  auto base = info.asRecordBase(p);
  if (self) *self = p.get();
  return base;
}

// Returns false if an unskipped key is unknown or a field fails to read, but carries on with the
// remaining keys so that one pass reports several mistakes. Fields already read keep their new
// values; nothing is rolled back. Fields absent from the object are not touched.
bool ReadFields(const TypeInfo& info, void* self, JsonView object, LoadContext& ctx,
                std::span<const std::string_view> skip) {
  bool ok = true;
  const bool named = ctx.HasField();
  size_t hint = 0;
  // Which fields this object has named already: a field named twice goes to the document reader's rule.
  uint64_t seen = 0;
  std::vector<bool> seenMany;
  // A 64-bit mask is enough for up to 64 fields and avoids an allocation. With 65 or more,
  // shifting by the index could reach 64, which is undefined, so a vector takes over; whether it
  // is empty decides which of the two is used below.
  if (info.fields.size() > 64) seenMany.resize(info.fields.size());
  // Unnamed, the field is named by the type (the part stays in place for the whole object).
  std::optional<LoadContext::FieldScope> typeScope;
  if (!named) typeScope.emplace(ctx, LoadContext::Whole(info.name));
  for (auto& it : object.Items()) {
    const std::string_view key = it.Key();
    bool skipped = false;
    for (const std::string_view& k : skip)
      if (SameText(k, key)) {
        skipped = true;
        break;
      }
    if (skipped) continue;
    LoadContext::FieldScope scope(ctx, LoadContext::Member(key));
    // Files tend to list the fields in their registered order: the field after the last one is tried here.
    const FieldInfo* f = nullptr;
    if (hint < info.fields.size() && SameText(info.fields[hint].name, key)) {
      f = &info.fields[hint];
      hint = hint + 1 < info.fields.size() ? hint + 1 : 0;
    } else {
      // Starts from the same hint and moves it past the match, so after one field out of order the
      // quick check works again for those that follow it.
      f = info.FindField(key, &hint);
    }
    if (!f) {
      std::string known;
      std::vector<std::string> names;
      for (auto& k : info.fields) {
        known += (known.empty() ? "" : ", ") + k.name;
        names.push_back(k.name);
      }
      std::string hintText = DidYouMean(std::string(key), names);
      ctx.Fail("unknown field \"" + std::string(key) + "\" of " + info.name + (hintText.empty() ? "" : "; " + hintText) +
               (known.empty() ? " (it has no fields)" : " (fields: " + known + ")"));
      ok = false;
      continue;
    }
    // The position in the list serves as the bit number: the fourth field has index 3 and uses
    // mask 8. This needs f to point into info.fields, as both lookups above ensure.
    const size_t index = static_cast<size_t>(f - info.fields.data());
    if (seenMany.empty()) {
      if (seen & (uint64_t{1} << index)) ctx.repeatedKey = true;
      seen |= uint64_t{1} << index;
    } else {
      if (seenMany[index]) ctx.repeatedKey = true;
      seenMany[index] = true;
    }
    // The read stands left of && so that it still runs after an earlier failure. A repeated key is
    // read again as well, on top of being flagged.
    ok = f->read(self, it.Value(), ctx) && ok;
  }
  return ok;
}

void WriteFields(const TypeInfo& info, const void* self, Json& out, SaveContext& ctx) {
  out = Json::object();
  // out[f.name] creates the key with a null value before the writer runs, so a writer that stores
  // nothing still leaves the field in the output as null.
  for (auto& f : info.fields) f.write(self, out[f.name], ctx);
}

// The result is JSON text, not the bare value: a string field holding abc comes back with its
// quotes.
Result<std::string> ReadComponentField(zr::Component& component, const std::string& field) {
  const TypeInfo* info = component.Type() ? component.Type() : TypeRegistry::Instance().FindByInstance(component);
  if (!info) return MakeError("component type is not registered");
  const FieldInfo* f = info->FindField(field);
  if (!f) return MakeError("unknown field \"" + field + "\" of " + info->name);
  void* self = info->fromComponent(&component);
  if (!self) return MakeError("component is not a " + info->name);
  Json out;
  SaveContext sc;
  // References to scene objects are written as the object's path.
  sc.writeRef = [](const SceneObject* o, Json& j) { j = o->Path(); };
  f->write(self, out, sc);
  return out.dump();
}

// The argument goes to the method as given; its kind is not compared here with the one the method
// declares. Success means that the method was found and called.
Result<void> InvokeMethod(zr::Component& component, const std::string& method, const MethodArg& arg) {
  const TypeInfo* info = component.Type() ? component.Type() : TypeRegistry::Instance().FindByInstance(component);
  if (!info) return MakeError("component type is not registered");
  const MethodInfo* m = info->FindMethod(method);
  if (!m) return MakeError("unknown method \"" + method + "\" of " + info->name);
  void* self = info->fromComponent(&component);
  if (!self) return MakeError("component is not a " + info->name);
  m->call(self, arg);
  return {};
}

// ---------------------------------------------------------------- scene events

namespace {
const char* OBJECT_TARGET = "SceneObject";

// Sets *kind when it returns true and leaves it alone otherwise. A new object method must also be
// added to the dispatch in InvokeStoredListener and to the suggestion and message texts in
// ReadStoredListeners.
bool ObjectMethodArg(const std::string& method, ArgKind* kind) {
  if (method == "SetActive") {
    *kind = ArgKind::Bool;
    return true;
  }
  return false;
}
}  // namespace

// Calls at most one method. Problems are logged and not returned, so a bad listener does not stop
// the caller from going on to the next.
void InvokeStoredListener(const StoredListener& l, const MethodArg& eventArg) {
  SceneObject* target = l.target.Get();
  if (!target) return;  // gone targets are skipped
  // A listener that is neither Constant nor Dynamic gets an empty argument, and the event's own
  // value is dropped.
  MethodArg arg = l.mode == ArgMode::Constant ? l.constant : (l.mode == ArgMode::Dynamic ? eventArg : MethodArg{});
  if (l.component.empty() || l.component == OBJECT_TARGET) {
    if (l.method == "SetActive") target->SetActive(MethodArgAs<bool>(arg));
    else Log::Error("Scene event: unknown object method \"" + l.method + "\" on " + target->Path());
    return;
  }
  const TypeInfo* info = TypeRegistry::Instance().Find(l.component);
  if (!info || info->kind != TypeKind::Component) {
    Log::Error("Scene event: unknown component type \"" + l.component + "\" on " + target->Path());
    return;
  }
  // The first live component that matches is called. If two match and the first is gone, the
  // second is used; if no live one is left, sawGone keeps the missing component from being logged
  // as an error.
  bool sawGone = false;
  for (size_t i = 0; i < target->ComponentCount(); ++i) {
    zr::Component* c = target->ComponentAt(i);
    if (!c) continue;
    // The type test comes before IsGone() so that a destroyed component of some other type does
    // not set sawGone.
    void* self = info->fromComponent(c);
    if (!self) continue;
    if (c->IsGone()) {
      sawGone = true;
      continue;
    }
    const MethodInfo* m = info->FindMethod(l.method);
    if (!m) {
      Log::Error("Scene event: unknown method \"" + l.method + "\" of " + info->name);
      return;
    }
    m->call(self, arg);
    return;
  }
  if (sawGone) return;  // the target component was destroyed: skipped like a gone object
  Log::Error("Scene event: " + target->Path() + " has no " + l.component);
}

// Reads listeners into out, one element per JSON item, even for items that fail. A null list means
// no listeners and succeeds. A true result covers the checks made here; references are resolved
// later, and failures there are reported through the context given to the deferred call.
bool ReadStoredListeners(std::vector<StoredListener>& out, ArgKind eventArg, JsonView j, LoadContext& ctx) {
  out.clear();
  if (j.IsNull()) return true;
  if (!j.IsArray()) {
    ctx.Fail("expected a list of listeners, got " + j.KindName());
    return false;
  }
  // Sized once up front because the deferred functions below keep pointers to the elements. The
  // vector must not be reallocated or destroyed until they have run.
  out.resize(j.Size());
  bool ok = true;
  size_t i = 0;
  for (auto& item : j.Items()) {
    // Counted at the top so that the continue statements below cannot put the index out of step
    // with the list.
    const size_t index = i++;
    LoadContext::FieldScope scope(ctx, LoadContext::Index(index));
    const JsonView e = item.Value();
    if (!e.IsObject()) {
      ctx.Fail("expected a listener {\"target\", \"component\", \"method\"}, got " + e.KindName());
      ok = false;
      continue;
    }
    for (auto& it : e.Items()) {
      static const char* known[] = {"target", "component", "method", "arg", "dynamic"};
      const std::string_view key = it.Key();
      if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return key == k; }) ==
          std::end(known)) {
        std::string hint = DidYouMean(key, {std::begin(known), std::end(known)});
        ctx.Fail("unknown listener key \"" + std::string(key) + "\"" + (hint.empty() ? "" : "; " + hint));
        // An unknown key fails the load but not the rest of this item, which is still checked for
        // further mistakes.
        ok = false;
      }
    }
    StoredListener& l = out[index];
    JsonView m = e;
    if (!e.Find("method", &m) || !m.IsString() || m.AsStringView().empty()) {
      ctx.Fail("listener has no \"method\"");
      ok = false;
      continue;
    }
    l.method = m.AsString();
    if (JsonView c = e; e.Find("component", &c)) {
      if (!c.IsString()) {
        ctx.Fail("listener \"component\" must be a type name");
        ok = false;
        continue;
      }
      l.component = c.AsString();
    }
    // want is the argument kind the chosen method takes. info stays null for methods of the object
    // itself, which tells the deferred step to skip the component check.
    ArgKind want = ArgKind::None;
    const TypeInfo* info = nullptr;
    if (l.component.empty() || l.component == OBJECT_TARGET) {
      if (!ObjectMethodArg(l.method, &want)) {
        std::string hint = DidYouMean(l.method, {"SetActive"});
        ctx.Fail("unknown object method \"" + l.method + "\"" + (hint.empty() ? "" : "; " + hint) +
                 " (objects have SetActive)");
        ok = false;
        continue;
      }
    } else {
      info = TypeRegistry::Instance().Find(l.component);
      if (!info || info->kind != TypeKind::Component) {
        std::string hint = DidYouMean(l.component, TypeRegistry::Instance().Names(TypeKind::Component));
        ctx.Fail("unknown component type \"" + l.component + "\"" + (hint.empty() ? "" : "; " + hint));
        ok = false;
        continue;
      }
      const MethodInfo* mi = info->FindMethod(l.method);
      if (!mi) {
        std::string names;
        std::vector<std::string> known;
        for (auto& x : info->methods) {
          names += (names.empty() ? "" : ", ") + x.name;
          known.push_back(x.name);
        }
        std::string hint = DidYouMean(l.method, known);
        ctx.Fail("unknown method \"" + l.method + "\" of " + info->name + (hint.empty() ? "" : "; " + hint) +
                 (names.empty() ? " (it has no scene-callable methods)" : " (methods: " + names + ")"));
        ok = false;
        continue;
      }
      want = mi->arg;
    }
    bool dynamic = false;
    if (JsonView d = e; e.Find("dynamic", &d)) {
      if (!d.IsBool()) {
        ctx.Fail("listener \"dynamic\" must be true or false");
        ok = false;
        continue;
      }
      dynamic = d.AsBool();
    }
    JsonView a = e;
    const bool hasArg = e.Find("arg", &a);
    // "dynamic" takes precedence: an "arg" given beside it is ignored. The kinds must be equal,
    // with no conversion: an event passing Float cannot drive SetActive, which takes Bool.
    if (dynamic) {
      if (want != eventArg) {
        ctx.Fail(std::string("method ") + l.method + " takes " + ArgKindName(want) + " but the event passes " +
                 ArgKindName(eventArg));
        ok = false;
        continue;
      }
      l.mode = ArgMode::Dynamic;
    } else if (hasArg) {
      MethodArg c;
      c.kind = want;
      bool typeOk = true;
      switch (want) {
        case ArgKind::None: typeOk = false; break;
        case ArgKind::Bool: typeOk = a.IsBool(); if (typeOk) c.b = a.AsBool(); break;
        case ArgKind::Int: typeOk = a.IsInteger(); if (typeOk) c.i = a.Number<int>(); break;
        // Any JSON number will do, so 2 is accepted as well as 2.5, whereas the Int case insists
        // on an integer.
        case ArgKind::Float: typeOk = a.IsNumber(); if (typeOk) c.f = a.Number<float>(); break;
        case ArgKind::String: typeOk = a.IsString(); if (typeOk) c.s = a.AsString(); break;
        case ArgKind::Object: {
          RefSpec refSpec;
          typeOk = ParseRefSpec(a, &refSpec, ctx);
          // A null reference is a valid argument and leaves the object empty, so there is nothing
          // to resolve.
          if (typeOk && !refSpec.IsNull()) {
            StoredListener* lp = &l;
            // Writes to the stored listener through lp, not to the local c, which has been moved
            // into l.constant by the time this runs. A reference that does not resolve is reported
            // and the argument stays empty.
            ctx.Defer([lp, refSpec](LoadContext& cc) {
              std::string why;
              SceneObject* o = cc.resolve ? cc.resolve(refSpec, &why) : nullptr;
              if (!o) cc.Fail("argument " + refSpec.Display() + " does not resolve" + (why.empty() ? "" : ": " + why));
              else lp->constant.o = Ref<SceneObject>(o);
            });
          }
          break;
        }
      }
      if (!typeOk) {
        ctx.Fail(std::string("argument of ") + l.method + " must be " +
                 (want == ArgKind::None ? "left out (the method takes none)" : ArgKindName(want)) + ", got " +
                 a.KindName());
        ok = false;
        continue;
      }
      l.mode = ArgMode::Constant;
      l.constant = std::move(c);
      if (want == ArgKind::Object) l.constant.kind = ArgKind::Object;
    } else if (want != ArgKind::None) {
      ctx.Fail(std::string("method ") + l.method + " takes " + ArgKindName(want) +
               ": give \"arg\" or \"dynamic\": true");
      ok = false;
      continue;
    }
    RefSpec target;
    JsonView t = e;
    if (!e.Find("target", &t) || !ParseRefSpec(t, &target, ctx) || target.IsNull()) {
      ctx.Fail("listener has no \"target\"");
      ok = false;
      continue;
    }
    StoredListener* lp = &l;
    std::string component = l.component;
    // The target is set as the last step, after the object has been found and seen to carry the
    // component. If either check fails it stays empty, and InvokeStoredListener then skips the
    // listener.
    ctx.Defer([lp, target, info](LoadContext& cc) {
      std::string why;
      SceneObject* o = cc.resolve ? cc.resolve(target, &why) : nullptr;
      if (!o) {
        cc.Fail("listener target " + target.Display() + " does not resolve" + (why.empty() ? "" : ": " + why));
        return;
      }
      if (info) {
        bool has = false;
        for (size_t k = 0; k < o->ComponentCount() && !has; ++k)
          has = info->fromComponent(o->ComponentAt(k)) != nullptr;
        if (!has) {
          cc.Fail("listener target " + target.Display() + " has no " + info->name);
          return;
        }
      }
      lp->target = Ref<SceneObject>(o);
    });
  }
  return ok;
}

// Writes the keys that ReadStoredListeners knows. Defaults are left out: no "component" stands for
// the object itself, and no "dynamic" for false.
void WriteStoredListeners(const std::vector<StoredListener>& in, Json& out, SaveContext& ctx) {
  out = Json::array();
  for (auto& l : in) {
    Json e = Json::object();
    if (SceneObject* o = l.target.Get()) {
      if (ctx.writeRef) ctx.writeRef(o, e["target"]);
    } else {
      // A listener whose target is gone is still written, so the list keeps its length and order.
      e["target"] = nullptr;
    }
    if (!l.component.empty()) e["component"] = l.component;
    e["method"] = l.method;
    if (l.mode == ArgMode::Dynamic) e["dynamic"] = true;
    if (l.mode == ArgMode::Constant) {
      switch (l.constant.kind) {
        case ArgKind::Bool: e["arg"] = l.constant.b; break;
        case ArgKind::Int: e["arg"] = l.constant.i; break;
        case ArgKind::Float: e["arg"] = l.constant.f; break;
        case ArgKind::String: e["arg"] = l.constant.s; break;
        case ArgKind::Object:
          if (SceneObject* o = l.constant.o.Get(); o && ctx.writeRef) ctx.writeRef(o, e["arg"]);
          else e["arg"] = nullptr;
          break;
        // No "arg" is written here, because the reader rejects one for a method that takes
        // nothing.
        case ArgKind::None: break;
      }
    }
    out.push_back(std::move(e));
  }
}

}  // namespace zr
