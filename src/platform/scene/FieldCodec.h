#pragma once
// How each kind of field value is read from and written to scene files. Headers see only the forward
// declaration of the JSON type; the JSON work happens in FieldCodec.cpp behind small helpers, which keeps
// component files quick to compile.
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Result.h"
#include "platform/core/Spelling.h"

namespace zr {

using Json = nlohmann::ordered_json;
class AssetStore;
struct TypeInfo;

// Base of every record type (inline nested records, data assets, polymorphic records).
struct RecordBase {
  virtual ~RecordBase() = default;
};

// A reference as written in a file: "#id", "Path/To/Object", or (copies) an instance or local index.
struct RefSpec {
  std::string text;
  int64_t instance = -1;
  int64_t local = -1;
  bool IsNull() const { return text.empty() && instance < 0 && local < 0; }
  std::string Display() const;
};

struct LoadContext {
  std::string file;
  std::string objectPath;
  std::string field;
  std::vector<std::string> errors;
  AssetStore* assets = nullptr;
  // Copies in memory: asset fields name an entry of this table ({"$asset": n}) instead of a path.
  const std::vector<std::shared_ptr<void>>* carriedAssets = nullptr;
  // Resolves a reference to an object of the file being loaded; returns null and sets why when it cannot.
  std::function<SceneObject*(const RefSpec& ref, std::string* why)> resolve;

  void Fail(const std::string& message);
  // Runs fn after every object of the file exists; errors raised by fn name the current object and field.
  void Defer(std::function<void(LoadContext&)> fn);
  void RunDeferred();
  bool Ok() const { return errors.empty(); }

  // A scoped change of the field name (for list elements and nested records).
  class FieldScope {
   public:
    FieldScope(LoadContext& c, std::string name) : _c(c), _saved(c.field) { c.field = std::move(name); }
    ~FieldScope() { _c.field = _saved; }

   private:
    LoadContext& _c;
    std::string _saved;
  };

 private:
  struct Deferred {
    std::string objectPath, field;
    std::function<void(LoadContext&)> fn;
  };
  std::vector<Deferred> _deferred;
};

struct SaveContext {
  // Writes a reference to an object (by path, id, local index or instance id, as the writer chooses).
  std::function<void(const SceneObject* target, Json& out)> writeRef;
  // Copies in memory: asset fields are put in this table and written as {"$asset": n}, so that a copy shares
  // its original's assets wherever they were loaded from.
  std::vector<std::shared_ptr<void>>* carriedAssets = nullptr;
};

// JSON helpers used by the codecs.
namespace jsonv {
bool IsNull(const Json& j);
bool IsBool(const Json& j);
bool IsInteger(const Json& j);
bool IsNumber(const Json& j);
bool IsString(const Json& j);
bool IsArray(const Json& j);
bool IsObject(const Json& j);
bool AsBool(const Json& j);
int64_t AsInt(const Json& j);
double AsDouble(const Json& j);
std::string AsString(const Json& j);
size_t Size(const Json& j);
const Json& At(const Json& j, size_t i);
const Json* Member(const Json& j, const std::string& key);
std::vector<std::string> Keys(const Json& j);
std::string KindName(const Json& j);
std::string Dump(const Json& j);
void SetNull(Json& j);
void SetBool(Json& j, bool v);
void SetInt(Json& j, int64_t v);
void SetDouble(Json& j, double v);
void SetString(Json& j, const std::string& v);
void MakeArray(Json& j);
void MakeObject(Json& j);
Json& Push(Json& array);
Json& Put(Json& object, const std::string& key);
}  // namespace jsonv

std::string DemangledTypeName(std::type_index t);
bool ReadFloats(const Json& j, float* out, size_t minCount, size_t maxCount, LoadContext& ctx, const char* what);
bool ParseRefSpec(const Json& j, RefSpec* out, LoadContext& ctx);

// Enum names: declare, next to the enum, a function found by argument-dependent lookup:
//   inline std::span<const EnumName<StateEnum>> DescribeEnum(StateEnum) { static const EnumName<StateEnum> v[] = {...}; return v; }
template <class E>
struct EnumName {
  E value;
  const char* name;
};
template <class E>
const char* EnumToName(E value) {
  for (auto& n : DescribeEnum(E{}))
    if (n.value == value) return n.name;
  return nullptr;
}
template <class E>
bool EnumFromName(std::string_view name, E* out) {
  for (auto& n : DescribeEnum(E{}))
    if (name == n.name) {
      *out = n.value;
      return true;
    }
  return false;
}

template <class T, class Enable = void>
struct FieldCodec;

template <>
struct FieldCodec<bool> {
  static std::string Describe() { return "bool"; }
  static bool Read(bool& out, const Json& j, LoadContext& ctx);
  static void Write(const bool& v, Json& out, SaveContext&) { jsonv::SetBool(out, v); }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string Describe() { return sizeof(T) > 4 ? "int64" : "int"; }
  static bool Read(T& out, const Json& j, LoadContext& ctx) {
    if (!jsonv::IsInteger(j)) {
      ctx.Fail("expected a whole number, got " + jsonv::KindName(j));
      return false;
    }
    int64_t v = jsonv::AsInt(j);
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()))) {
      ctx.Fail("number " + std::to_string(v) + " is out of range");
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  static void Write(const T& v, Json& out, SaveContext&) { jsonv::SetInt(out, static_cast<int64_t>(v)); }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static std::string Describe() { return "float"; }
  static bool Read(T& out, const Json& j, LoadContext& ctx) {
    if (!jsonv::IsNumber(j)) {
      ctx.Fail("expected a number, got " + jsonv::KindName(j));
      return false;
    }
    out = static_cast<T>(jsonv::AsDouble(j));
    return true;
  }
  static void Write(const T& v, Json& out, SaveContext&) { jsonv::SetDouble(out, static_cast<double>(v)); }
};

template <>
struct FieldCodec<std::string> {
  static std::string Describe() { return "string"; }
  static bool Read(std::string& out, const Json& j, LoadContext& ctx);
  static void Write(const std::string& v, Json& out, SaveContext&) { jsonv::SetString(out, v); }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static std::string Describe() {
    std::string s = "enum(";
    bool first = true;
    for (auto& n : DescribeEnum(E{})) {
      if (!first) s += "|";
      s += n.name;
      first = false;
    }
    return s + ")";
  }
  static bool Read(E& out, const Json& j, LoadContext& ctx) {
    if (!jsonv::IsString(j)) {
      ctx.Fail("expected one of " + Describe() + " by name, got " + jsonv::KindName(j));
      return false;
    }
    std::string name = jsonv::AsString(j);
    if (!EnumFromName(name, &out)) {
      std::vector<std::string> names;
      for (auto& n : DescribeEnum(E{})) names.emplace_back(n.name);
      std::string hint = DidYouMean(name, names);
      ctx.Fail("unknown name \"" + name + "\", expected one of " + Describe() + (hint.empty() ? "" : "; " + hint));
      return false;
    }
    return true;
  }
  static void Write(const E& v, Json& out, SaveContext&) {
    const char* n = EnumToName(v);
    if (n) jsonv::SetString(out, n);
    else jsonv::SetInt(out, static_cast<int64_t>(v));
  }
};

template <>
struct FieldCodec<Vec2> {
  static std::string Describe() { return "vec2"; }
  static bool Read(Vec2& out, const Json& j, LoadContext& ctx) { return ReadFloats(j, &out.x, 2, 2, ctx, "[x, y]"); }
  static void Write(const Vec2& v, Json& out, SaveContext&);
};
template <>
struct FieldCodec<Vec3> {
  static std::string Describe() { return "vec3"; }
  static bool Read(Vec3& out, const Json& j, LoadContext& ctx) {
    return ReadFloats(j, &out.x, 3, 3, ctx, "[x, y, z]");
  }
  static void Write(const Vec3& v, Json& out, SaveContext&);
};
template <>
struct FieldCodec<Vec2Int> {
  static std::string Describe() { return "int pair"; }
  static bool Read(Vec2Int& out, const Json& j, LoadContext& ctx);
  static void Write(const Vec2Int& v, Json& out, SaveContext&);
};
template <>
struct FieldCodec<Color> {
  static std::string Describe() { return "colour"; }
  static bool Read(Color& out, const Json& j, LoadContext& ctx);
  static void Write(const Color& v, Json& out, SaveContext&);
};
template <>
struct FieldCodec<Quat> {
  static std::string Describe() { return "rotation (euler degrees)"; }
  static bool Read(Quat& out, const Json& j, LoadContext& ctx);
  static void Write(const Quat& v, Json& out, SaveContext&);
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static std::string Describe() { return "list<" + FieldCodec<T>::Describe() + ">"; }
  static bool Read(std::vector<T>& out, const Json& j, LoadContext& ctx) {
    if (!jsonv::IsArray(j)) {
      ctx.Fail("expected a list, got " + jsonv::KindName(j));
      return false;
    }
    out.clear();
    out.resize(jsonv::Size(j));
    bool ok = true;
    std::string base = ctx.field;
    for (size_t i = 0; i < out.size(); ++i) {
      LoadContext::FieldScope scope(ctx, base + "[" + std::to_string(i) + "]");
      if constexpr (std::is_same_v<T, bool>) {
        bool b = false;
        ok = FieldCodec<bool>::Read(b, jsonv::At(j, i), ctx) && ok;
        out[i] = b;
      } else {
        ok = FieldCodec<T>::Read(out[i], jsonv::At(j, i), ctx) && ok;
      }
    }
    return ok;
  }
  static void Write(const std::vector<T>& v, Json& out, SaveContext& ctx) {
    jsonv::MakeArray(out);
    for (size_t i = 0; i < v.size(); ++i) {
      if constexpr (std::is_same_v<T, bool>) {
        bool b = v[i];
        FieldCodec<bool>::Write(b, jsonv::Push(out), ctx);
      } else {
        FieldCodec<T>::Write(v[i], jsonv::Push(out), ctx);
      }
    }
  }
};

template <class T, size_t N>
struct FieldCodec<std::array<T, N>> {
  static std::string Describe() { return "array[" + std::to_string(N) + "]<" + FieldCodec<T>::Describe() + ">"; }
  static bool Read(std::array<T, N>& out, const Json& j, LoadContext& ctx) {
    if (!jsonv::IsArray(j) || jsonv::Size(j) > N) {
      ctx.Fail("expected a list of at most " + std::to_string(N) + " entries, got " + jsonv::KindName(j));
      return false;
    }
    bool ok = true;
    std::string base = ctx.field;
    for (size_t i = 0; i < jsonv::Size(j); ++i) {
      LoadContext::FieldScope scope(ctx, base + "[" + std::to_string(i) + "]");
      ok = FieldCodec<T>::Read(out[i], jsonv::At(j, i), ctx) && ok;
    }
    return ok;
  }
  static void Write(const std::array<T, N>& v, Json& out, SaveContext& ctx) {
    jsonv::MakeArray(out);
    for (auto& e : v) FieldCodec<T>::Write(e, jsonv::Push(out), ctx);
  }
};

// Object and component references.
template <class T>
struct FieldCodec<Ref<T>> {
  static std::string Describe() {
    if constexpr (std::is_same_v<T, SceneObject>) return "object";
    else return "ref<" + DemangledTypeName(typeid(T)) + ">";
  }
  static bool Read(Ref<T>& out, const Json& j, LoadContext& ctx) {
    out.Reset();
    RefSpec refSpec;
    if (!ParseRefSpec(j, &refSpec, ctx)) return false;
    if (refSpec.IsNull()) return true;
    Ref<T>* target = &out;
    ctx.Defer([target, refSpec](LoadContext& c) {
      std::string why;
      SceneObject* o = c.resolve ? c.resolve(refSpec, &why) : nullptr;
      if (!o) {
        c.Fail("reference " + refSpec.Display() + " does not resolve" + (why.empty() ? "" : ": " + why));
        return;
      }
      if constexpr (std::is_same_v<T, SceneObject>) {
        target->Reset(o);
      } else {
        T* comp = o->GetComponent<T>();
        if (!comp) {
          c.Fail("object " + refSpec.Display() + " has no " + DemangledTypeName(typeid(T)));
          return;
        }
        target->Reset(comp);
      }
    });
    return true;
  }
  static void Write(const Ref<T>& v, Json& out, SaveContext& ctx) {
    T* p = v.Get();
    if (!p) {
      jsonv::SetNull(out);
      return;
    }
    const SceneObject* o = nullptr;
    if constexpr (std::is_same_v<T, SceneObject>) o = p;
    else o = dynamic_cast<const Component*>(p) ? dynamic_cast<const Component*>(p)->Owner() : nullptr;
    if (o && ctx.writeRef) ctx.writeRef(o, out);
    else jsonv::SetNull(out);
  }
};

// Inline records.
bool ReadRecordInto(const TypeInfo* info, void* self, const Json& j, LoadContext& ctx, const char* typeName);
void WriteRecordFrom(const TypeInfo* info, const void* self, Json& out, SaveContext& ctx);
const TypeInfo* FindTypeInfo(std::type_index t);

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_base_of_v<RecordBase, T>>> {
  static std::string Describe() { return "record " + DemangledTypeName(typeid(T)); }
  static bool Read(T& out, const Json& j, LoadContext& ctx) {
    return ReadRecordInto(FindTypeInfo(typeid(T)), static_cast<void*>(&out), j, ctx, typeid(T).name());
  }
  static void Write(const T& v, Json& out, SaveContext& ctx) {
    WriteRecordFrom(FindTypeInfo(typeid(T)), static_cast<const void*>(&v), out, ctx);
  }
};

// Polymorphic records, serialised with a "$type" name; may be null.
Result<std::shared_ptr<RecordBase>> ReadPolymorphicRecord(const Json& j, LoadContext& ctx);
void WritePolymorphicRecord(const RecordBase* r, Json& out, SaveContext& ctx);

template <class T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<std::is_polymorphic_v<T>>> {
  static std::string Describe() { return "polymorphic " + DemangledTypeName(typeid(T)); }
  static bool Read(std::shared_ptr<T>& out, const Json& j, LoadContext& ctx) {
    out.reset();
    if (jsonv::IsNull(j)) return true;
    auto r = ReadPolymorphicRecord(j, ctx);
    if (!r) {
      ctx.Fail(r.ErrorMessage());
      return false;
    }
    auto p = std::dynamic_pointer_cast<T>(r.Value());
    if (!p) {
      ctx.Fail("record type does not implement " + DemangledTypeName(typeid(T)));
      return false;
    }
    out = std::move(p);
    return true;
  }
  static void Write(const std::shared_ptr<T>& v, Json& out, SaveContext& ctx) {
    WritePolymorphicRecord(dynamic_cast<const RecordBase*>(v.get()), out, ctx);
  }
};

// Method arguments of scene events and buttons.
enum class ArgKind { None, Bool, Int, Float, String, Object };
const char* ArgKindName(ArgKind k);

struct MethodArg {
  ArgKind kind = ArgKind::None;
  bool b = false;
  int i = 0;
  float f = 0;
  std::string s;
  Ref<SceneObject> o;
  static MethodArg None() { return {}; }
  static MethodArg Bool(bool v) { MethodArg a; a.kind = ArgKind::Bool; a.b = v; return a; }
  static MethodArg Int(int v) { MethodArg a; a.kind = ArgKind::Int; a.i = v; return a; }
  static MethodArg Float(float v) { MethodArg a; a.kind = ArgKind::Float; a.f = v; return a; }
  static MethodArg String(std::string v) { MethodArg a; a.kind = ArgKind::String; a.s = std::move(v); return a; }
  static MethodArg Object(SceneObject* v) { MethodArg a; a.kind = ArgKind::Object; a.o = Ref<SceneObject>(v); return a; }
};

template <class A>
constexpr ArgKind ArgKindOf() {
  if constexpr (std::is_same_v<A, bool>) return ArgKind::Bool;
  else if constexpr (std::is_integral_v<A> || std::is_enum_v<A>) return ArgKind::Int;
  else if constexpr (std::is_floating_point_v<A>) return ArgKind::Float;
  else if constexpr (std::is_same_v<A, std::string>) return ArgKind::String;
  else if constexpr (std::is_same_v<A, SceneObject*>) return ArgKind::Object;
  else static_assert(sizeof(A) == 0, "unsupported method argument type");
}

template <class A>
A MethodArgAs(const MethodArg& a) {
  if constexpr (std::is_same_v<A, bool>) return a.kind == ArgKind::Int ? a.i != 0 : a.b;
  else if constexpr (std::is_integral_v<A> || std::is_enum_v<A>)
    return static_cast<A>(a.kind == ArgKind::Float ? static_cast<int>(a.f) : a.i);
  else if constexpr (std::is_floating_point_v<A>) return static_cast<A>(a.kind == ArgKind::Int ? a.i : a.f);
  else if constexpr (std::is_same_v<A, std::string>) return a.s;
  else if constexpr (std::is_same_v<A, SceneObject*>) return a.o.Get();
}

}  // namespace zr
