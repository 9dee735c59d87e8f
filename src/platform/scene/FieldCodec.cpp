/*
 * Turns JSON values into typed field values and back, and keeps the load errors and the steps that
 * must wait until the objects of a file exist. Readers take a JsonView, which hides whether a
 * value lies in a Json document or on the fast reader's tape; on bad input they report through
 * LoadContext and return false. References are parsed at once but set later: DeferReference stores
 * the slot, and RunDeferred resolves it. Records go through the type registry to reach their
 * fields. Writers produce Json documents only.
 */
#include "platform/scene/FieldCodec.h"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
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

// An object still without its name is shown by position: index 2 under a parent gives the parent's
// path followed by "/[2]". With neither object nor parent the result is empty, and Fail then
// leaves this part out.
std::string LoadContext::ObjectPath() const {
  if (_where.object) return _where.object->Path();
  if (_where.parent) return _where.parent->Path() + "/[" + std::to_string(_where.index) + "]";
  return std::string();
}

std::string LoadContext::Field() const {
  size_t start = 0;
  // A Whole part replaces everything before it, so the text starts at the last one. The parts
  // Whole "slots", Index 2, Member "pos" give "slots[2].pos"; without a Whole part the text starts
  // at the first part.
  for (size_t i = 0; i < _field.size(); ++i)
    if (_field[i].kind == FieldPart::Whole) start = i;
  std::string out;
  for (size_t i = start; i < _field.size(); ++i) {
    const FieldPart& p = _field[i];
    switch (p.kind) {
      case FieldPart::Whole: out.assign(p.text); break;
      case FieldPart::Member: out.append(".").append(p.text); break;
      case FieldPart::Index: out.append("[").append(std::to_string(p.index)).append("]"); break;
      case FieldPart::Variant: out.append("(").append(p.text).append(")"); break;
    }
  }
  return out;
}

void LoadContext::Fail(const std::string& message) {
  std::string where = file;
  const std::string path = ObjectPath();
  if (!path.empty()) where += ": " + path;
  const std::string field = Field();
  if (!field.empty()) where += ": " + field;
  errors.push_back(where + ": " + message);
}

namespace {
// Storage of deferred steps kept from one load to the next on a thread (a scene of thousands of references
// would otherwise grow and free the same large lists on every load). Only capacity is kept: a context takes
// a list when it has none, and a finished list is kept when it is the larger one.
template <class T>
std::vector<T>& SpareList() {
  thread_local std::vector<T> spare;
  return spare;
}
// Swaps only into a list without storage, so entries already deferred are never exchanged for the
// spare.
template <class T>
void TakeSpare(std::vector<T>& list) {
  if (list.capacity() == 0) list.swap(SpareList<T>());
}
// Clearing first destroys the entries but keeps the capacity, so the spare holds no references or
// views from a finished load. The smaller of the two buffers is freed with the caller's list.
template <class T>
void KeepSpare(std::vector<T>& list) {
  list.clear();
  if (list.capacity() > SpareList<T>().capacity()) list.swap(SpareList<T>());
}
}  // namespace

// A thread_local inside a function is constructed when a thread first passes it, so calling both
// accessors here does that work ahead of the first load.
void LoadContext::PrepareThread() {
  SpareList<Deferred>();
  SpareList<FieldPart>();
}

// The field parts are copied because the FieldScope objects that pushed them are gone when fn
// runs. Only the views are copied, so the texts behind them must live until RunDeferred.
void LoadContext::Defer(std::function<void(LoadContext&)> fn) {
  const size_t begin = _deferredFields.size();
  _deferredFields.insert(_deferredFields.end(), _field.begin(), _field.end());
  _deferredFns.push_back(std::move(fn));
  _deferred.push_back(Deferred{_where, begin, _deferredFields.size(), _deferredFns.size() - 1, {}, nullptr, nullptr});
}

// The slot is kept as a raw address and written in RunDeferred, so it must not move or die before
// that. This is why the list codec resizes its vector before it reads the elements: growing it in
// between would leave earlier slots dangling.
void LoadContext::DeferReference(RefSpec ref, void* slot, ApplyReference apply) {
  // True for a fresh context and again after RunDeferred, which swaps the lists away.
  if (_deferred.capacity() == 0) [[unlikely]] {
    TakeSpare(_deferred);
    TakeSpare(_deferredFields);
  }
  // The parts of all steps share one list, and a step holds offsets into it, since pointers would
  // break when the list grows.
  const size_t begin = _deferredFields.size();
  _deferredFields.insert(_deferredFields.end(), _field.begin(), _field.end());
  _deferred.push_back(Deferred{_where, begin, _deferredFields.size(), NO_FN, std::move(ref), slot, apply});
}

// Runs the steps in the order they were deferred, each with the object and field that were current
// at that time, so that Fail names the right place. The lists are swapped out first: a step may
// defer more without disturbing the loop, and what it adds waits for the next call.
void LoadContext::RunDeferred() {
  std::vector<Deferred> list;
  list.swap(_deferred);
  std::vector<FieldPart> fields;
  fields.swap(_deferredFields);
  std::vector<std::function<void(LoadContext&)>> fns;
  fns.swap(_deferredFns);
  const Where savedWhere = _where;
  // A real copy, because Assign below overwrites the stack's own storage.
  const std::vector<FieldPart> savedField(_field.begin(), _field.end());
  for (auto& d : list) {
    _where = d.where;
    _field.Assign(fields.data() + d.fieldBegin, fields.data() + d.fieldEnd);
    if (d.fn == NO_FN) {
      std::string why;
      // Without a resolver the reference fails with no reason given, just as when the resolver
      // returns null and leaves why empty.
      SceneObject* o = resolve ? resolve(d.ref, &why) : nullptr;
      if (!o) Fail("reference " + d.ref.Display() + " does not resolve" + (why.empty() ? "" : ": " + why));
      else d.apply(d.slot, o, d.ref, *this);
    } else {
      fns[d.fn](*this);
    }
  }
  // Puts back the caller's place, so RunDeferred can be called while an object or a field scope is
  // in force.
  _where = savedWhere;
  _field.Assign(savedField.data(), savedField.data() + savedField.size());
  KeepSpare(list);
  KeepSpare(fields);
}

namespace jsonv {
bool IsNull(const Json& j) { return j.is_null(); }
bool IsBool(const Json& j) { return j.is_boolean(); }
// True for signed and unsigned whole numbers alike. 1.0 is stored as a float and does not count.
bool IsInteger(const Json& j) { return j.is_number_integer(); }
bool IsNumber(const Json& j) { return j.is_number(); }
bool IsString(const Json& j) { return j.is_string(); }
bool IsArray(const Json& j) { return j.is_array(); }
bool IsObject(const Json& j) { return j.is_object(); }
bool AsBool(const Json& j) { return j.get<bool>(); }
// A value above INT64_MAX is clamped instead of wrapping to a negative number, so the range check
// of a narrower integer field still rejects it.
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
// Writing the float directly would show its binary expansion: 0.1f widened to double is
// 0.10000000149011612, while the route through text stores 0.1.
void SetDouble(Json& j, double v) {
  // Floats are stored as floats: the shortest text of 6 to 9 digits that reads back to the same float, read as a
  // double. Shortest scientific text gives it for normal floats; subnormal ones (with fewer digits of their own)
  // keep the 6-digit minimum.
  const float f = static_cast<float>(v);
  char buf[32];
  // Zero, infinities and NaN are not normal either and take the slower path below.
  if (std::isnormal(f)) {
    const auto written = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    // Starts as the plain widened value, which stays in place if from_chars cannot convert the
    // text.
    double d = static_cast<double>(f);
    std::from_chars(buf, written.ptr, d);
    j = d;
    return;
  }
  // Nine digits are enough to tell any two floats apart, so this text is the fallback. The loop
  // replaces it with the shortest one from six digits up that reads back equal; NaN equals nothing
  // and keeps it.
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
// Appends a null for the caller to fill. A value that is not a list is replaced by an empty one
// first, losing its content. The returned reference holds only until the next Push, which may move
// the entries.
Json& Push(Json& array) {
  if (!array.is_array()) array = Json::array();
  array.push_back(nullptr);
  return array.back();
}
// Finds the key's value or adds a null at the end. Members lie in one sequence, so adding another
// key may invalidate references returned earlier.
Json& Put(Json& object, const std::string& key) {
  if (!object.is_object()) object = Json::object();
  return object[key];
}
}  // namespace jsonv

// The JSON type stores a whole number without a sign as unsigned, so a non-negative int64 on the
// tape must answer the same way.
bool JsonView::IsUnsigned() const {
  if (_json) return _json->is_number_unsigned();
  if (Tag() == 'u') return true;
  return Tag() == 'l' && static_cast<int64_t>(_tape[_index + 1]) >= 0;
}


std::string_view JsonView::JsonStringView(const Json& j) { return j.get_ref<const std::string&>(); }

// The tape's 24-bit entry count stops at 0xFFFFFF (16777215), and from there Size() comes here to
// walk the entries. For a document, size() gives 1 for a plain scalar where a tape gives 0, so
// callers check the kind before relying on the number.
size_t JsonView::CountedSize() const {
  if (_json) return _json->size();
  size_t n = 0;
  for (auto& it : Items()) {
    (void)it;
    ++n;
  }
  return n;
}

// Leaves out untouched when the key is missing.
bool JsonView::Find(std::string_view key, JsonView* out) const {
  if (_json) {
    if (!_json->is_object()) return false;
    auto it = _json->find(key);
    if (it == _json->end()) return false;
    *out = JsonView(*it);
    return true;
  }
  if (Tag() != '{') return false;
  bool found = false;
  // No early exit: the tape keeps repeated keys, and the last one has to win.
  for (auto& it : Items())
    if (it.Key() == key) {
      *out = it.Value();
      found = true;
    }
  return found;
}

// Uses the same words as jsonv::KindName, so a message reads alike from either source. Keep the
// two in step.
std::string JsonView::KindName() const {
  if (_json) return jsonv::KindName(*_json);
  switch (Tag()) {
    case 'n': return "null";
    case 't':
    case 'f': return "a bool";
    case 'l':
    case 'u': return "a whole number";
    case 'd': return "a number";
    case '"': return "a string";
    case '[': return "a list";
    case '{': return "an object";
    default: return "a value";
  }
}

std::vector<std::string> JsonView::Keys() const {
  if (_json) return jsonv::Keys(*_json);
  std::vector<std::string> out;
  if (Tag() == '{')
    for (auto& it : Items()) {
      std::string k(it.Key());
      // A repeated key is listed once, at its first place.
      if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(std::move(k));
    }
  return out;
}

// Packs the count and the kind into one word so that Items() needs a single call: an object with 3
// members gives 0x8000000000000003, a list of 3 gives 3. Scalars give 0, not the 1 that size()
// would return, so iterating them yields nothing.
uint64_t JsonView::JsonItemCount(const Json* json) {
  const bool object = json->is_object();
  const uint64_t n = object || json->is_array() ? json->size() : 0;
  return object ? n | (uint64_t{1} << 63) : n;
}

// The ordered object stores its members as a sequence, so begin() + pos reaches one directly
// without a key lookup.
JsonView JsonView::Iterator::JsonValueAt(const Json* json, size_t pos, bool object) {
  if (object) return JsonView((json->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(pos))->second);
  return JsonView((*json)[pos]);
}

std::string_view JsonView::Iterator::JsonKeyAt(const Json* json, size_t pos) {
  return (json->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(pos))->first;
}

// Number<T>() works for these five types only; another T compiles against the header but fails to
// link. The integer codec avoids this by reading through AsInt() and narrowing afterwards.
template <>
int JsonView::NumberOf<int>(const Json& j) {
  return j.get<int>();
}
template <>
int64_t JsonView::NumberOf<int64_t>(const Json& j) {
  return j.get<int64_t>();
}
template <>
uint64_t JsonView::NumberOf<uint64_t>(const Json& j) {
  return j.get<uint64_t>();
}
template <>
float JsonView::NumberOf<float>(const Json& j) {
  return j.get<float>();
}
template <>
double JsonView::NumberOf<double>(const Json& j) {
  return j.get<double>();
}

// Prefers the registered name, which is the one files use. Otherwise the demangled name is cut
// after its last "::", so "zr::Vec2" becomes "Vec2". If demangling fails, the raw type name is
// used.
std::string DemangledTypeName(std::type_index t) {
  if (const TypeInfo* info = FindTypeInfo(t)) return info->name;
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string s = (status == 0 && d) ? d : t.name();
  // __cxa_demangle allocates the text with malloc, so the caller frees it; free accepts the null
  // of a failed call.
  std::free(d);
  auto pos = s.rfind("::");
  if (pos != std::string::npos) s = s.substr(pos + 2);
  return s;
}

// The kind is appended directly, so expected has to end with ", got ".
bool FailExpected(LoadContext& ctx, const char* expected, const JsonView& got) {
  ctx.Fail(expected + got.KindName());
  return false;
}

bool FailOutOfRange(LoadContext& ctx, int64_t value) {
  ctx.Fail("number " + std::to_string(value) + " is out of range");
  return false;
}

// Reads a list of minCount to maxCount numbers; out needs room for maxCount. Entries past the
// list's length keep the caller's values, which is how a colour of three numbers gets its alpha.
// After a failure out may be partly filled.
bool ReadFloats(JsonView j, float* out, size_t minCount, size_t maxCount, LoadContext& ctx, const char* what) {
  // Only a fixed length can take the fast path. If it gives up midway, the loop below starts again
  // from the first entry and overwrites what it left.
  if (minCount == maxCount && j.TryFloats(out, minCount)) return true;
  const size_t n = j.IsArray() ? j.Size() : 0;
  if (!j.IsArray() || n < minCount || n > maxCount) {
    ctx.Fail(std::string("expected ") + what + ", got " + j.KindName() +
             (j.IsArray() ? " of " + std::to_string(n) : ""));
    return false;
  }
  size_t i = 0;
  for (auto& it : j.Items()) {
    const JsonView v = it.Value();
    if (!v.IsNumber()) {
      ctx.Fail(std::string("expected ") + what + ", entry " + std::to_string(i) + " is " + v.KindName());
      return false;
    }
    out[i++] = v.Number<float>();
  }
  return true;
}

// Resets the spec first, so a JSON null succeeds with a spec whose IsNull() is true, and the
// reference codec then leaves the field empty without deferring anything.
bool ParseRefSpec(JsonView j, RefSpec* out, LoadContext& ctx) {
  out->text.clear();
  out->instance = -1;
  out->local = -1;
  if (j.IsNull()) return true;
  if (j.IsString()) {
    out->text.assign(j.AsStringView());
    return true;
  }
  if (j.IsObject()) {
    // JsonView has no default constructor, so v starts as a copy of j until Find sets it.
    JsonView v = j;
    if (j.Find("$instance", &v) && v.IsInteger()) {
      out->instance = v.Number<int64_t>();
      return true;
    }
    if (j.Find("$local", &v) && v.IsInteger()) {
      out->local = v.Number<int64_t>();
      return true;
    }
  }
  ctx.Fail("expected a reference (\"#id\", \"Path/To/Object\" or null), got " + j.KindName());
  return false;
}

// Numbers and strings such as 1 or "true" are not converted. On failure out keeps its value.
bool FieldCodec<bool>::Read(bool& out, JsonView j, LoadContext& ctx) {
  if (!j.IsBool()) {
    ctx.Fail("expected true or false, got " + j.KindName());
    return false;
  }
  out = j.AsBool();
  return true;
}

bool FieldCodec<std::string>::Read(std::string& out, JsonView j, LoadContext& ctx) {
  if (!j.IsString()) {
    ctx.Fail("expected a string, got " + j.KindName());
    return false;
  }
  // Copies the characters, since the view points into storage owned by the document or the tape.
  out.assign(j.AsStringView());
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

bool FieldCodec<Vec2Int>::Read(Vec2Int& out, JsonView j, LoadContext& ctx) {
  // Placeholders until the entries are read. The iterator is advanced only once the size is known
  // to be 2, and out is written only when both entries are whole numbers, so a failure changes
  // nothing.
  JsonView a = j, b = j;
  bool ok = j.IsArray() && j.Size() == 2;
  if (ok) {
    auto items = j.Items();
    auto it = items.begin();
    a = it.Value();
    ++it;
    b = it.Value();
    ok = a.IsInteger() && b.IsInteger();
  }
  if (!ok) {
    ctx.Fail("expected [a, b] of whole numbers, got " + j.KindName());
    return false;
  }
  out.x = a.Number<int>();
  out.y = b.Number<int>();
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

bool FieldCodec<Color>::Read(Color& out, JsonView j, LoadContext& ctx) {
  if (j.IsString()) {
    std::string_view s = j.AsStringView();
    if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9)) {
      float c[4] = {1, 1, 1, 1};
      bool ok = true;
      // Runs three times for "#RRGGBB" and four for "#RRGGBBAA"; in the short form c[3] keeps its
      // 1, fully opaque. "#FF8000" gives 1, 128/255 (about 0.502) and 0.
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
    ctx.Fail("expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a], got \"" + std::string(s) + "\"");
    return false;
  }
  // List entries are taken as they are, without the division by 255 used for hex digits.
  float c[4] = {1, 1, 1, 1};
  if (!ReadFloats(j, c, 3, 4, ctx, "a colour [r, g, b] or [r, g, b, a]")) return false;
  out = Color{c[0], c[1], c[2], c[3]};
  return true;
}
// Writes four numbers whatever form was read, so a colour given as "#RRGGBB" is saved as a list
// with its alpha.
void FieldCodec<Color>::Write(const Color& v, Json& out, SaveContext&) {
  out = Json::array();
  for (float f : {v.r, v.g, v.b, v.a}) jsonv::SetDouble(jsonv::Push(out), f);
}

bool FieldCodec<Quat>::Read(Quat& out, JsonView j, LoadContext& ctx) {
  Vec3 e;
  // Fills e through the address of x, which relies on x, y and z lying next to each other in Vec3.
  if (!ReadFloats(j, &e.x, 3, 3, ctx, "euler angles [x, y, z]")) return false;
  out = Quat::Euler(e);
  return true;
}
// Saves the angles, not the four components, matching what Read takes.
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
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new kind lacks a name.
  return "?";
}

const TypeInfo* FindTypeInfo(std::type_index t) { return TypeRegistry::Instance().Find(t); }

// Fills a record that already exists as a member of its owner, so nothing is created here.
// typeName serves only the message for an unregistered type, where info has no name to offer.
bool ReadRecordInto(const TypeInfo* info, void* self, JsonView j, LoadContext& ctx, const char* typeName) {
  if (!info) {
    ctx.Fail(std::string("record type ") + typeName + " is not registered");
    return false;
  }
  if (!j.IsObject()) {
    ctx.Fail("expected a " + info->name + " record (an object), got " + j.KindName());
    return false;
  }
  static const std::string_view skip[] = {"$type"};
  return ReadFields(*info, self, j, ctx, skip);
}

void WriteRecordFrom(const TypeInfo* info, const void* self, Json& out, SaveContext& ctx) {
  if (!info) {
    out = nullptr;
    return;
  }
  WriteFields(*info, self, out, ctx);
}

// Creates the record named by "$type" and fills its fields. Failures to find or create the type
// come back as an error for the caller to report with ctx.Fail; they are not added to ctx here.
Result<std::shared_ptr<RecordBase>> ReadPolymorphicRecord(JsonView j, LoadContext& ctx) {
  if (!j.IsObject()) return MakeError("expected a record with a \"$type\", got " + j.KindName());
  JsonView t = j;
  if (!j.Find("$type", &t) || !t.IsString()) return MakeError("record has no \"$type\" name");
  const std::string_view name = t.AsStringView();
  const TypeInfo* info = TypeRegistry::Instance().Find(name);
  void* self = nullptr;
  // rec owns the record, while self receives the address that the field functions work on. An
  // unknown name and a failed creation both leave rec null and share the message below.
  auto rec = info ? TypeRegistry::Instance().CreateRecord(*info, &self) : nullptr;
  if (!rec) {
    std::string hint = DidYouMean(std::string(name), TypeRegistry::Instance().Names(TypeKind::Record));
    return MakeError("unknown record type \"" + std::string(name) + "\"" + (hint.empty() ? "" : "; " + hint));
  }
  // Adds "(Type)" to the field name in errors. It takes info->name, not the view into the input,
  // and deferred references copy this part, so the name must stay alive until RunDeferred.
  LoadContext::FieldScope scope(ctx, LoadContext::Variant(info->name));
  static const std::string_view skip[] = {"$type"};
  // The result is not passed on: a returned record means its type was found and created, not that
  // every field was read.
  ReadFields(*info, self, j, ctx, skip);
  return rec;
}

// Null records and records of unregistered types are both written as null.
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
  // Set before the fields are copied in, and since the JSON type keeps insertion order, "$type"
  // comes first in the file.
  out["$type"] = info->name;
  // fromRecord takes a non-const pointer, hence the cast; the result is only handed to
  // WriteFields, which accepts a const one.
  void* self = info->fromRecord(const_cast<RecordBase*>(r));
  Json fields;
  WriteFields(*info, self, fields, ctx);
  for (auto& [k, v] : fields.items()) out[k] = v;
}

}  // namespace zr
