#pragma once
// How each kind of field value is read from and written to scene files. Headers see only the forward
// declaration of the JSON type; the JSON work happens in FieldCodec.cpp behind small helpers, which keeps
// component files quick to compile.
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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

// Equality of short texts (keys and names) without a call for the common mismatch.
inline bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}
// The same against a literal, whose length is known where it is written.
template <size_t N>
inline bool IsKey(std::string_view k, const char (&literal)[N]) {
  return k.size() == N - 1 && std::memcmp(k.data(), literal, N - 1) == 0;
}

struct LoadContext {
  std::string file;
  std::vector<std::string> errors;
  AssetStore* assets = nullptr;
  // Copies in memory: asset fields name an entry of this table ({"$asset": n}) instead of a path.
  const std::vector<std::shared_ptr<void>>* carriedAssets = nullptr;
  // Resolves a reference to an object of the file being loaded; returns null and sets why when it cannot.
  std::function<SceneObject*(const RefSpec& ref, std::string* why)> resolve;
  // Set when an object of the file names one field twice (the fast reader then hands the file to the
  // document reader, whose rule is that the last value counts).
  bool repeatedKey = false;

  // Where a failure is: the object and the field. Both are kept as parts (names and texts that live as long as
  // the file's document) and put together into text only when something fails.
  struct FieldPart {
    enum Kind : uint8_t { Whole, Member, Index, Variant } kind;
    std::string_view text;
    size_t index = 0;
  };
  static FieldPart Whole(std::string_view text) { return {FieldPart::Whole, text, 0}; }     // "text", alone
  static FieldPart Member(std::string_view key) { return {FieldPart::Member, key, 0}; }     // ".key"
  static FieldPart Index(size_t i) { return {FieldPart::Index, {}, i}; }                    // "[i]"
  static FieldPart Variant(std::string_view type) { return {FieldPart::Variant, type, 0}; }  // "(Type)"

  // The object being read: named by its path once it has its name, by its index under its parent before.
  void SetObject(const SceneObject* object) { _where = {object, nullptr, 0}; }
  void SetObjectIndex(const SceneObject* parent, size_t index) { _where = {nullptr, parent, index}; }
  void ClearObject() { _where = {}; }
  std::string ObjectPath() const;
  std::string Field() const;
  bool HasField() const { return !_field.empty(); }

  void Fail(const std::string& message);
  // Runs fn after every object of the file exists; errors raised by fn name the current object and field.
  void Defer(std::function<void(LoadContext&)> fn);
  // The same for the commonest step, setting a reference: after every object exists, ref is resolved and
  // apply(slot, target, ref, ctx) runs with the object found (a failure to resolve is reported here).
  using ApplyReference = void (*)(void* slot, SceneObject* target, const RefSpec& ref, LoadContext& ctx);
  void DeferReference(RefSpec ref, void* slot, ApplyReference apply);
  // Makes the calling thread's kept lists of deferred steps (see PrepareContentReading).
  static void PrepareThread();
  void RunDeferred();
  bool Ok() const { return errors.empty(); }

  // A scoped part of the field name (a list element, a nested record's field); a Whole part stands for the
  // whole name while it is in place.
  class FieldScope {
   public:
    [[gnu::always_inline]] FieldScope(LoadContext& c, FieldPart part) : _c(c), _size(c._field.size()) {
      c._field.Push(part);
    }
    FieldScope(LoadContext& c, std::string_view whole) : FieldScope(c, Whole(whole)) {}
    ~FieldScope() { _c._field.Truncate(_size); }
    FieldScope(const FieldScope&) = delete;
    FieldScope& operator=(const FieldScope&) = delete;

   private:
    LoadContext& _c;
    size_t _size;
  };

 private:
  // The field parts in place: a stack that is pushed and popped for every value read, so both stay a few
  // instructions (the storage grows rarely and is kept).
  class FieldStack {
   public:
    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    const FieldPart& operator[](size_t i) const { return _parts[i]; }
    const FieldPart* begin() const { return _parts.data(); }
    const FieldPart* end() const { return _parts.data() + _size; }
    [[gnu::always_inline]] void Push(const FieldPart& p) {
      if (_size == _parts.size()) [[unlikely]]
        Grow();
      _parts[_size++] = p;
    }
    void Truncate(size_t n) { _size = n; }
    void Assign(const FieldPart* b, const FieldPart* e) {
      _size = 0;
      for (; b != e; ++b) Push(*b);
    }

   private:
    [[gnu::noinline]] void Grow() { _parts.resize(_parts.empty() ? 16 : _parts.size() * 2); }
    std::vector<FieldPart> _parts;
    size_t _size = 0;
  };

  struct Where {
    const SceneObject* object = nullptr;
    const SceneObject* parent = nullptr;
    size_t index = 0;
  };
  struct Deferred {
    Where where;
    size_t fieldBegin, fieldEnd;  // in _deferredFields
    size_t fn;                    // in _deferredFns; NO_FN for a reference
    RefSpec ref;
    void* slot = nullptr;
    ApplyReference apply = nullptr;
  };
  Where _where;
  FieldStack _field;
  static constexpr size_t NO_FN = ~size_t{0};
  std::vector<Deferred> _deferred;
  std::vector<std::function<void(LoadContext&)>> _deferredFns;
  std::vector<FieldPart> _deferredFields;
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

// A read-only view of one JSON value: either in a document of the JSON type above (copies of objects, rare
// paths) or in the tape of the fast reader, which scene, prefab and data files are read with. A tape is a list
// of 64-bit words whose top byte names the kind ('n' null, 't' / 'f', 'l' int64 and 'u' uint64 followed by the
// raw word, 'd' a double likewise, '"' a string: an offset into the string buffer, which holds a 32-bit length
// and the bytes; '[' and '{': the index after the matching close, with the entry count in bits 32-55).
// Views read like the JSON type: a whole number written without a sign counts as unsigned, and looking up a
// key finds its last occurrence.
class JsonView {
 public:
  JsonView(const Json& j) : _json(&j) {}  // implicit: codecs take documents of the JSON type as they are
  JsonView(const uint64_t* tape, const uint8_t* strings, size_t index)
      : _tape(tape), _strings(strings), _index(index) {}

  bool IsNull() const { return _json ? jsonv::IsNull(*_json) : Tag() == 'n'; }
  bool IsBool() const { return _json ? jsonv::IsBool(*_json) : Tag() == 't' || Tag() == 'f'; }
  bool IsInteger() const { return _json ? jsonv::IsInteger(*_json) : Tag() == 'l' || Tag() == 'u'; }
  bool IsUnsigned() const;
  bool IsNumber() const { return _json ? jsonv::IsNumber(*_json) : Tag() == 'l' || Tag() == 'u' || Tag() == 'd'; }
  bool IsString() const { return _json ? jsonv::IsString(*_json) : Tag() == '"'; }
  bool IsArray() const { return _json ? jsonv::IsArray(*_json) : Tag() == '['; }
  bool IsObject() const { return _json ? jsonv::IsObject(*_json) : Tag() == '{'; }

  bool AsBool() const { return _json ? jsonv::AsBool(*_json) : Tag() == 't'; }
  // Whole numbers; an unsigned one beyond the range of int64 reads as INT64_MAX.
  int64_t AsInt() const {
    if (_json) return jsonv::AsInt(*_json);
    if (Tag() == 'u')
      return _tape[_index + 1] > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(_tape[_index + 1]);
    return Number<int64_t>();
  }
  // A number converted to T as the JSON type's get<T>() does (from the value's own representation).
  template <class T>
  T Number() const {
    if (_json) return NumberOf<T>(*_json);
    uint64_t raw = _tape[_index + 1];
    switch (Tag()) {
      case 'l': {
        int64_t v;
        std::memcpy(&v, &raw, sizeof v);
        return static_cast<T>(v);
      }
      case 'u': return static_cast<T>(raw);
      case 'd': {
        double v;
        std::memcpy(&v, &raw, sizeof v);
        return static_cast<T>(v);
      }
      default: return T{};
    }
  }
  double AsDouble() const { return Number<double>(); }
  std::string_view AsStringView() const {
    if (_json) return JsonStringView(*_json);
    const size_t offset = static_cast<size_t>(_tape[_index] & 0x00FFFFFFFFFFFFFFull);
    uint32_t length;
    std::memcpy(&length, _strings + offset, sizeof length);
    return std::string_view(reinterpret_cast<const char*>(_strings + offset + sizeof length), length);
  }
  std::string AsString() const { return std::string(AsStringView()); }

  // Entries of a list or an object.
  size_t Size() const {
    if (!_json) {
      const char t = Tag();
      if (t != '[' && t != '{') return 0;
      const size_t count = static_cast<size_t>((_tape[_index] >> 32) & 0xFFFFFF);
      if (count < 0xFFFFFF) return count;
    }
    return CountedSize();
  }
  // The value of key in an object (its last occurrence); false when there is none or this is no object.
  bool Find(std::string_view key, JsonView* out) const;
  std::string KindName() const;
  std::vector<std::string> Keys() const;

  // Iteration over a list's values or an object's members, in file order.
  class Iterator {
   public:
    bool operator!=(const Iterator& o) const { return _pos != o._pos; }
    Iterator& operator++() {
      if (_json) ++_pos;
      else _pos = After(_tape, _object ? _pos + 1 : _pos);
      return *this;
    }
    JsonView Value() const {
      if (_json) return JsonValueAt(_json, _pos, _object);
      return JsonView(_tape, _strings, _object ? _pos + 1 : _pos);
    }
    std::string_view Key() const {  // objects only
      if (_json) return JsonKeyAt(_json, _pos);
      return JsonView(_tape, _strings, _pos).AsStringView();
    }
    Iterator& operator*() { return *this; }

   private:
    friend class JsonView;
    // Static, so that an iterator stays in registers.
    static JsonView JsonValueAt(const Json* json, size_t pos, bool object);
    static std::string_view JsonKeyAt(const Json* json, size_t pos);
    Iterator(const JsonView& parent, size_t pos, bool object)
        : _json(parent._json), _tape(parent._tape), _strings(parent._strings), _pos(pos), _object(object) {}
    const Json* _json;
    const uint64_t* _tape;
    const uint8_t* _strings;
    size_t _pos;
    bool _object;
  };
  struct Range {
    Iterator b, e;
    Iterator begin() const { return b; }
    Iterator end() const { return e; }
  };
  // A list's values (each as it.Value()) or an object's members (it.Key(), it.Value()); empty for other kinds.
  Range Items() const {
    if (_json) {
      const uint64_t n = JsonItemCount(_json);
      const bool object = (n >> 63) != 0;
      const size_t count = static_cast<size_t>(n & ~(uint64_t{1} << 63));
      return {Iterator(*this, 0, object), Iterator(*this, count, object)};
    }
    const char t = Tag();
    if (t != '[' && t != '{') return {Iterator(*this, 0, false), Iterator(*this, 0, false)};
    const size_t end = static_cast<uint32_t>(_tape[_index]) - 1;  // the closing word
    return {Iterator(*this, _index + 1, t == '{'), Iterator(*this, end, t == '{')};
  }

  // Fills out[0..count) from a tape list of exactly count numbers, as Number<float>() reads each; false for
  // anything else (out may then hold some entries), which the caller reads the checked way for its message.
  bool TryFloats(float* out, size_t count) const {
    if (_json || Tag() != '[' || ((_tape[_index] >> 32) & 0xFFFFFF) != count) return false;
    size_t pos = _index + 1;
    for (size_t i = 0; i < count; ++i) {
      const uint64_t word = _tape[pos];
      const uint64_t raw = _tape[pos + 1];
      switch (static_cast<char>(word >> 56)) {
        case 'l': {
          int64_t v;
          std::memcpy(&v, &raw, sizeof v);
          out[i] = static_cast<float>(v);
          break;
        }
        case 'u': out[i] = static_cast<float>(raw); break;
        case 'd': {
          double v;
          std::memcpy(&v, &raw, sizeof v);
          out[i] = static_cast<float>(v);
          break;
        }
        default: return false;
      }
      pos += 2;
    }
    return true;
  }

 private:
  // The entries of a list or object of the JSON type (0 for other kinds), with the top bit set for an object.
  static uint64_t JsonItemCount(const Json* json);
  // Size() of a document value, or of a tape list too long for the count its first word holds.
  size_t CountedSize() const;
  const Json* _json = nullptr;
  const uint64_t* _tape = nullptr;
  const uint8_t* _strings = nullptr;
  size_t _index = 0;

  char Tag() const { return static_cast<char>(_tape[_index] >> 56); }
  // The tape index after the value at index.
  static size_t After(const uint64_t* tape, size_t index) {
    const char t = static_cast<char>(tape[index] >> 56);
    if (t == '[' || t == '{') return static_cast<uint32_t>(tape[index]);
    if (t == 'l' || t == 'u' || t == 'd') return index + 2;
    return index + 1;
  }
  template <class T>
  static T NumberOf(const Json& j);
  static std::string_view JsonStringView(const Json& j);
};

template <>
int JsonView::NumberOf<int>(const Json& j);
template <>
int64_t JsonView::NumberOf<int64_t>(const Json& j);
template <>
uint64_t JsonView::NumberOf<uint64_t>(const Json& j);
template <>
float JsonView::NumberOf<float>(const Json& j);
template <>
double JsonView::NumberOf<double>(const Json& j);

std::string DemangledTypeName(std::type_index t);
// Failures of the codecs, kept out of line so that the reading paths stay small: each reports and gives false.
[[gnu::cold]] bool FailExpected(LoadContext& ctx, const char* expected, const JsonView& got);  // expected + kind
[[gnu::cold]] bool FailOutOfRange(LoadContext& ctx, int64_t value);
bool ReadFloats(JsonView j, float* out, size_t minCount, size_t maxCount, LoadContext& ctx, const char* what);
bool ParseRefSpec(JsonView j, RefSpec* out, LoadContext& ctx);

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
// Whether name is the whole of the NUL-terminated text.
inline bool NameIs(std::string_view name, const char* text) {
  for (char c : name)
    if (*text == '\0' || *text++ != c) return false;
  return *text == '\0';
}
template <class E>
bool EnumFromName(std::string_view name, E* out) {
  for (auto& n : DescribeEnum(E{}))
    if (NameIs(name, n.name)) {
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
  static bool Read(bool& out, JsonView j, LoadContext& ctx);
  static void Write(const bool& v, Json& out, SaveContext&) { jsonv::SetBool(out, v); }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string Describe() { return sizeof(T) > 4 ? "int64" : "int"; }
  static bool Read(T& out, JsonView j, LoadContext& ctx) {
    if (!j.IsInteger()) [[unlikely]]
      return FailExpected(ctx, "expected a whole number, got ", j);
    int64_t v = j.AsInt();
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()))) [[unlikely]]
      return FailOutOfRange(ctx, v);
    out = static_cast<T>(v);
    return true;
  }
  static void Write(const T& v, Json& out, SaveContext&) { jsonv::SetInt(out, static_cast<int64_t>(v)); }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static std::string Describe() { return "float"; }
  static bool Read(T& out, JsonView j, LoadContext& ctx) {
    if (!j.IsNumber()) [[unlikely]]
      return FailExpected(ctx, "expected a number, got ", j);
    out = j.template Number<T>();
    return true;
  }
  static void Write(const T& v, Json& out, SaveContext&) { jsonv::SetDouble(out, static_cast<double>(v)); }
};

template <>
struct FieldCodec<std::string> {
  static std::string Describe() { return "string"; }
  static bool Read(std::string& out, JsonView j, LoadContext& ctx);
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
  static bool Read(E& out, JsonView j, LoadContext& ctx) {
    if (!j.IsString()) {
      ctx.Fail("expected one of " + Describe() + " by name, got " + j.KindName());
      return false;
    }
    const std::string_view name = j.AsStringView();
    if (!EnumFromName(name, &out)) {
      std::vector<std::string> names;
      for (auto& n : DescribeEnum(E{})) names.emplace_back(n.name);
      std::string hint = DidYouMean(name, names);
      ctx.Fail("unknown name \"" + std::string(name) + "\", expected one of " + Describe() + (hint.empty() ? "" : "; " + hint));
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
  static bool Read(Vec2& out, JsonView j, LoadContext& ctx) {
    return j.TryFloats(&out.x, 2) || ReadFloats(j, &out.x, 2, 2, ctx, "[x, y]");
  }
  static void Write(const Vec2& v, Json& out, SaveContext&);
};
template <>
struct FieldCodec<Vec3> {
  static std::string Describe() { return "vec3"; }
  static bool Read(Vec3& out, JsonView j, LoadContext& ctx) {
    return j.TryFloats(&out.x, 3) || ReadFloats(j, &out.x, 3, 3, ctx, "[x, y, z]");
  }
  static void Write(const Vec3& v, Json& out, SaveContext&);
};
template <>
struct FieldCodec<Vec2Int> {
  static std::string Describe() { return "int pair"; }
  static bool Read(Vec2Int& out, JsonView j, LoadContext& ctx);
  static void Write(const Vec2Int& v, Json& out, SaveContext&);
};
template <>
struct FieldCodec<Color> {
  static std::string Describe() { return "colour"; }
  static bool Read(Color& out, JsonView j, LoadContext& ctx);
  static void Write(const Color& v, Json& out, SaveContext&);
};
template <>
struct FieldCodec<Quat> {
  static std::string Describe() { return "rotation (euler degrees)"; }
  static bool Read(Quat& out, JsonView j, LoadContext& ctx);
  static void Write(const Quat& v, Json& out, SaveContext&);
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static std::string Describe() { return "list<" + FieldCodec<T>::Describe() + ">"; }
  static bool Read(std::vector<T>& out, JsonView j, LoadContext& ctx) {
    if (!j.IsArray()) [[unlikely]]
      return FailExpected(ctx, "expected a list, got ", j);
    out.clear();
    out.resize(j.Size());
    bool ok = true;
    size_t i = 0;
    for (auto& it : j.Items()) {
      LoadContext::FieldScope scope(ctx, LoadContext::Index(i));
      if constexpr (std::is_same_v<T, bool>) {
        bool b = false;
        ok = FieldCodec<bool>::Read(b, it.Value(), ctx) && ok;
        out[i] = b;
      } else {
        ok = FieldCodec<T>::Read(out[i], it.Value(), ctx) && ok;
      }
      ++i;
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
  static bool Read(std::array<T, N>& out, JsonView j, LoadContext& ctx) {
    if (!j.IsArray() || j.Size() > N) {
      ctx.Fail("expected a list of at most " + std::to_string(N) + " entries, got " + j.KindName());
      return false;
    }
    bool ok = true;
    size_t i = 0;
    for (auto& it : j.Items()) {
      LoadContext::FieldScope scope(ctx, LoadContext::Index(i));
      ok = FieldCodec<T>::Read(out[i], it.Value(), ctx) && ok;
      ++i;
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
  static bool Read(Ref<T>& out, JsonView j, LoadContext& ctx) {
    out.Reset();
    RefSpec refSpec;
    if (!ParseRefSpec(j, &refSpec, ctx)) return false;
    if (refSpec.IsNull()) return true;
    ctx.DeferReference(std::move(refSpec), &out, &Apply);
    return true;
  }
  static void Apply(void* slot, SceneObject* o, const RefSpec& refSpec, LoadContext& c) {
    Ref<T>* target = static_cast<Ref<T>*>(slot);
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
bool ReadRecordInto(const TypeInfo* info, void* self, JsonView j, LoadContext& ctx, const char* typeName);
void WriteRecordFrom(const TypeInfo* info, const void* self, Json& out, SaveContext& ctx);
const TypeInfo* FindTypeInfo(std::type_index t);

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_base_of_v<RecordBase, T>>> {
  static std::string Describe() { return "record " + DemangledTypeName(typeid(T)); }
  static bool Read(T& out, JsonView j, LoadContext& ctx) {
    return ReadRecordInto(FindTypeInfo(typeid(T)), static_cast<void*>(&out), j, ctx, typeid(T).name());
  }
  static void Write(const T& v, Json& out, SaveContext& ctx) {
    WriteRecordFrom(FindTypeInfo(typeid(T)), static_cast<const void*>(&v), out, ctx);
  }
};

// Polymorphic records, serialised with a "$type" name; may be null.
Result<std::shared_ptr<RecordBase>> ReadPolymorphicRecord(JsonView j, LoadContext& ctx);
void WritePolymorphicRecord(const RecordBase* r, Json& out, SaveContext& ctx);

template <class T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<std::is_polymorphic_v<T>>> {
  static std::string Describe() { return "polymorphic " + DemangledTypeName(typeid(T)); }
  static bool Read(std::shared_ptr<T>& out, JsonView j, LoadContext& ctx) {
    out.reset();
    if (j.IsNull()) return true;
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
