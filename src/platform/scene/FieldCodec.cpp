#include "platform/scene/FieldCodec.h"

#include <cxxabi.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/scene/Registry.h"

namespace zr {

std::string RefSpec::Display() const {
  if (!text.empty()) return "\"" + text + "\"";
  if (instance >= 0) return "instance " + std::to_string(instance);
  if (local >= 0) return "local " + std::to_string(local);
  return "null";
}

void LoadContext::Fail(const std::string& message) {
  std::string where = file;
  if (!objectPath.empty()) where += ": " + objectPath;
  if (!field.empty()) where += ": " + field;
  errors.push_back(where + ": " + message);
}

void LoadContext::Defer(std::function<void(LoadContext&)> fn) {
  _deferred.push_back(Deferred{objectPath, field, std::move(fn)});
}

void LoadContext::RunDeferred() {
  std::vector<Deferred> list;
  list.swap(_deferred);
  std::string savedPath = objectPath, savedField = field;
  for (auto& d : list) {
    objectPath = d.objectPath;
    field = d.field;
    d.fn(*this);
  }
  objectPath = savedPath;
  field = savedField;
}

namespace jsonv {
bool IsNull(const Json& j) { return j.is_null(); }
bool IsBool(const Json& j) { return j.is_boolean(); }
bool IsInteger(const Json& j) { return j.is_number_integer(); }
bool IsNumber(const Json& j) { return j.is_number(); }
bool IsString(const Json& j) { return j.is_string(); }
bool IsArray(const Json& j) { return j.is_array(); }
bool IsObject(const Json& j) { return j.is_object(); }
bool AsBool(const Json& j) { return j.get<bool>(); }
int64_t AsInt(const Json& j) {
  if (j.is_number_unsigned()) {
    auto u = j.get<uint64_t>();
    return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
  }
  return j.get<int64_t>();
}
double AsDouble(const Json& j) { return j.get<double>(); }
std::string AsString(const Json& j) { return j.get<std::string>(); }
size_t Size(const Json& j) { return j.size(); }
const Json& At(const Json& j, size_t i) { return j.at(i); }
const Json* Member(const Json& j, const std::string& key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> out;
  if (j.is_object())
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}
std::string KindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "a whole number";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "a value";
  }
}
std::string Dump(const Json& j) { return j.dump(); }
void SetNull(Json& j) { j = nullptr; }
void SetBool(Json& j, bool v) { j = v; }
void SetInt(Json& j, int64_t v) { j = v; }
void SetDouble(Json& j, double v) {
  // Floats are stored as floats: print the shortest text that reads back to the same float.
  float f = static_cast<float>(v);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  for (int prec = 6; prec <= 9; ++prec) {
    char b2[32];
    std::snprintf(b2, sizeof b2, "%.*g", prec, static_cast<double>(f));
    if (std::strtof(b2, nullptr) == f) {
      std::snprintf(buf, sizeof buf, "%s", b2);
      break;
    }
  }
  j = std::strtod(buf, nullptr);
}
void SetString(Json& j, const std::string& v) { j = v; }
void MakeArray(Json& j) { j = Json::array(); }
void MakeObject(Json& j) { j = Json::object(); }
Json& Push(Json& array) {
  if (!array.is_array()) array = Json::array();
  array.push_back(nullptr);
  return array.back();
}
Json& Put(Json& object, const std::string& key) {
  if (!object.is_object()) object = Json::object();
  return object[key];
}
}  // namespace jsonv

std::string DemangledTypeName(std::type_index t) {
  if (const TypeInfo* info = FindTypeInfo(t)) return info->name;
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string s = (status == 0 && d) ? d : t.name();
  std::free(d);
  auto pos = s.rfind("::");
  if (pos != std::string::npos) s = s.substr(pos + 2);
  return s;
}

bool ReadFloats(const Json& j, float* out, size_t minCount, size_t maxCount, LoadContext& ctx, const char* what) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) {
    ctx.Fail(std::string("expected ") + what + ", got " + jsonv::KindName(j) +
             (j.is_array() ? " of " + std::to_string(j.size()) : ""));
    return false;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) {
      ctx.Fail(std::string("expected ") + what + ", entry " + std::to_string(i) + " is " + jsonv::KindName(j[i]));
      return false;
    }
    out[i] = j[i].get<float>();
  }
  return true;
}

bool ParseRefSpec(const Json& j, RefSpec* out, LoadContext& ctx) {
  *out = RefSpec{};
  if (j.is_null()) return true;
  if (j.is_string()) {
    out->text = j.get<std::string>();
    return true;
  }
  if (j.is_object()) {
    if (auto it = j.find("$instance"); it != j.end() && it->is_number_integer()) {
      out->instance = it->get<int64_t>();
      return true;
    }
    if (auto it = j.find("$local"); it != j.end() && it->is_number_integer()) {
      out->local = it->get<int64_t>();
      return true;
    }
  }
  ctx.Fail("expected a reference (\"#id\", \"Path/To/Object\" or null), got " + jsonv::KindName(j));
  return false;
}

bool FieldCodec<bool>::Read(bool& out, const Json& j, LoadContext& ctx) {
  if (!j.is_boolean()) {
    ctx.Fail("expected true or false, got " + jsonv::KindName(j));
    return false;
  }
  out = j.get<bool>();
  return true;
}

bool FieldCodec<std::string>::Read(std::string& out, const Json& j, LoadContext& ctx) {
  if (!j.is_string()) {
    ctx.Fail("expected a string, got " + jsonv::KindName(j));
    return false;
  }
  out = j.get<std::string>();
  return true;
}

void FieldCodec<Vec2>::Write(const Vec2& v, Json& out, SaveContext&) {
  out = Json::array();
  jsonv::SetDouble(jsonv::Push(out), v.x);
  jsonv::SetDouble(jsonv::Push(out), v.y);
}
void FieldCodec<Vec3>::Write(const Vec3& v, Json& out, SaveContext&) {
  out = Json::array();
  jsonv::SetDouble(jsonv::Push(out), v.x);
  jsonv::SetDouble(jsonv::Push(out), v.y);
  jsonv::SetDouble(jsonv::Push(out), v.z);
}

bool FieldCodec<Vec2Int>::Read(Vec2Int& out, const Json& j, LoadContext& ctx) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number_integer() || !j[1].is_number_integer()) {
    ctx.Fail("expected [a, b] of whole numbers, got " + jsonv::KindName(j));
    return false;
  }
  out.x = j[0].get<int>();
  out.y = j[1].get<int>();
  return true;
}
void FieldCodec<Vec2Int>::Write(const Vec2Int& v, Json& out, SaveContext&) { out = Json::array({v.x, v.y}); }

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool FieldCodec<Color>::Read(Color& out, const Json& j, LoadContext& ctx) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9)) {
      float c[4] = {1, 1, 1, 1};
      bool ok = true;
      for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        int hi = HexDigit(s[1 + i * 2]), lo = HexDigit(s[2 + i * 2]);
        if (hi < 0 || lo < 0) ok = false;
        else c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
      if (ok) {
        out = Color{c[0], c[1], c[2], c[3]};
        return true;
      }
    }
    ctx.Fail("expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a], got \"" + s + "\"");
    return false;
  }
  float c[4] = {1, 1, 1, 1};
  if (!ReadFloats(j, c, 3, 4, ctx, "a colour [r, g, b] or [r, g, b, a]")) return false;
  out = Color{c[0], c[1], c[2], c[3]};
  return true;
}
void FieldCodec<Color>::Write(const Color& v, Json& out, SaveContext&) {
  out = Json::array();
  for (float f : {v.r, v.g, v.b, v.a}) jsonv::SetDouble(jsonv::Push(out), f);
}

bool FieldCodec<Quat>::Read(Quat& out, const Json& j, LoadContext& ctx) {
  Vec3 e;
  if (!ReadFloats(j, &e.x, 3, 3, ctx, "euler angles [x, y, z]")) return false;
  out = Quat::Euler(e);
  return true;
}
void FieldCodec<Quat>::Write(const Quat& v, Json& out, SaveContext& ctx) { FieldCodec<Vec3>::Write(v.EulerAngles(), out, ctx); }

const char* ArgKindName(ArgKind k) {
  switch (k) {
    case ArgKind::None: return "none";
    case ArgKind::Bool: return "bool";
    case ArgKind::Int: return "int";
    case ArgKind::Float: return "float";
    case ArgKind::String: return "string";
    case ArgKind::Object: return "object";
  }
  return "?";
}

const TypeInfo* FindTypeInfo(std::type_index t) { return TypeRegistry::Instance().Find(t); }

bool ReadRecordInto(const TypeInfo* info, void* self, const Json& j, LoadContext& ctx, const char* typeName) {
  if (!info) {
    ctx.Fail(std::string("record type ") + typeName + " is not registered");
    return false;
  }
  if (!j.is_object()) {
    ctx.Fail("expected a " + info->name + " record (an object), got " + jsonv::KindName(j));
    return false;
  }
  return ReadFields(*info, self, j, ctx, {"$type"});
}

void WriteRecordFrom(const TypeInfo* info, const void* self, Json& out, SaveContext& ctx) {
  if (!info) {
    out = nullptr;
    return;
  }
  WriteFields(*info, self, out, ctx);
}

Result<std::shared_ptr<RecordBase>> ReadPolymorphicRecord(const Json& j, LoadContext& ctx) {
  if (!j.is_object()) return MakeError("expected a record with a \"$type\", got " + jsonv::KindName(j));
  auto it = j.find("$type");
  if (it == j.end() || !it->is_string()) return MakeError("record has no \"$type\" name");
  std::string name = it->get<std::string>();
  void* self = nullptr;
  auto rec = TypeRegistry::Instance().CreateRecord(name, &self);
  if (!rec) {
    std::string hint = DidYouMean(name, TypeRegistry::Instance().Names(TypeKind::Record));
    return MakeError("unknown record type \"" + name + "\"" + (hint.empty() ? "" : "; " + hint));
  }
  const TypeInfo* info = TypeRegistry::Instance().Find(name);
  LoadContext::FieldScope scope(ctx, ctx.field + "(" + name + ")");
  ReadFields(*info, self, j, ctx, {"$type"});
  return rec;
}

void WritePolymorphicRecord(const RecordBase* r, Json& out, SaveContext& ctx) {
  if (!r) {
    out = nullptr;
    return;
  }
  const TypeInfo* info = TypeRegistry::Instance().FindByInstance(*r);
  if (!info) {
    out = nullptr;
    return;
  }
  out = Json::object();
  out["$type"] = info->name;
  void* self = info->fromRecord(const_cast<RecordBase*>(r));
  Json fields;
  WriteFields(*info, self, fields, ctx);
  for (auto& [k, v] : fields.items()) out[k] = v;
}

}  // namespace zr
