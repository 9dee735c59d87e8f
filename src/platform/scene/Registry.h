#pragma once
// The type registry: every component and record type registers once under its name with its scene fields and
// the methods that scene events and buttons may call. The scene loader, the linter, copies of objects and the
// documentation generator all read this one registry; a component that is not registered does not exist for
// content.
//
// Registration, inside the type (so private fields can be named):
//   static void Describe(TypeBuilder<DoorController>& t) {
//     t.Base<MoveRotateBase>();
//     t.Field("_doorState", &DoorController::_doorState);
//     t.Method("OnClick", &DoorController::OnClick);
//   }
// and once, from the folder's registration function:
//   registry.Component<DoorController>("DoorController");
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/scene/FieldCodec.h"

namespace zr {

enum class TypeKind { Component, Record };

struct FieldInfo {
  std::string name;
  std::string typeName;
  std::function<bool(void* self, JsonView value, LoadContext& ctx)> read;
  std::function<void(const void* self, Json& out, SaveContext& ctx)> write;
};

struct MethodInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(void* self, const MethodArg& arg)> call;
};

struct TypeInfo {
  std::string name;
  TypeKind kind = TypeKind::Component;
  std::type_index type = typeid(void);
  // One of 64 bits, by registration order: an object notes the bits of the types attached to it, so that a look
  // for a type none of its components has can stop at once (see SceneObject::MayHoldType).
  uint64_t presenceBit = 0;
  std::string doc;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  std::vector<std::string> bases;
  // Components.
  std::function<std::shared_ptr<Component>()> createComponent;
  std::function<void*(Component*)> fromComponent;  // null when the component is not of this type
  // Creates a component and gives its address as the type itself (what fromComponent would give), for loaders.
  std::shared_ptr<Component> (*makeComponent)(void** self) = nullptr;
  // Records.
  std::function<std::shared_ptr<void>()> createRecord;
  std::function<void*(RecordBase*)> fromRecord;
  std::function<std::shared_ptr<RecordBase>(const std::shared_ptr<void>&)> asRecordBase;

  const FieldInfo* FindField(std::string_view n) const;
  // The same, looking first at the field after hint (files tend to list fields in their registered order);
  // sets hint to the index found.
  const FieldInfo* FindField(std::string_view n, size_t* hint) const;
  const MethodInfo* FindMethod(const std::string& n) const;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : _info(info) {}

  template <class F>
  TypeBuilder& Field(const std::string& name, F T::*member) {
    FieldInfo f;
    f.name = name;
    f.typeName = FieldCodec<F>::Describe();
    f.read = [member](void* self, JsonView v, LoadContext& ctx) {
      return FieldCodec<F>::Read(static_cast<T*>(self)->*member, v, ctx);
    };
    f.write = [member](const void* self, Json& out, SaveContext& ctx) {
      FieldCodec<F>::Write(static_cast<const T*>(self)->*member, out, ctx);
    };
    Replace(std::move(f));
    return *this;
  }

  TypeBuilder& Method(const std::string& name, void (T::*fn)()) {
    MethodInfo m{name, ArgKind::None, [fn](void* self, const MethodArg&) { (static_cast<T*>(self)->*fn)(); }};
    AddMethod(std::move(m));
    return *this;
  }
  template <class A>
  TypeBuilder& Method(const std::string& name, void (T::*fn)(A)) {
    using Plain = std::remove_cvref_t<A>;
    MethodInfo m{name, ArgKindOf<Plain>(), [fn](void* self, const MethodArg& a) {
                   (static_cast<T*>(self)->*fn)(MethodArgAs<Plain>(a));
                 }};
    AddMethod(std::move(m));
    return *this;
  }
  // Methods with a non-void result are callable too; the result is dropped.
  template <class R, class = std::enable_if_t<!std::is_void_v<R>>>
  TypeBuilder& Method(const std::string& name, R (T::*fn)()) {
    MethodInfo m{name, ArgKind::None, [fn](void* self, const MethodArg&) { (void)(static_cast<T*>(self)->*fn)(); }};
    AddMethod(std::move(m));
    return *this;
  }

  // Inherits the fields and methods of a registered base (call Describe of the base on this builder).
  template <class B>
  TypeBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>);
    TypeInfo baseInfo;
    TypeBuilder<B> bb(baseInfo);
    B::Describe(bb);
    for (auto& f : baseInfo.fields) {
      FieldInfo g = f;
      auto r = f.read;
      auto w = f.write;
      g.read = [r](void* self, JsonView v, LoadContext& ctx) {
        B* b = static_cast<T*>(self);
        return r(b, v, ctx);
      };
      g.write = [w](const void* self, Json& out, SaveContext& ctx) {
        const B* b = static_cast<const T*>(self);
        w(b, out, ctx);
      };
      Replace(std::move(g));
    }
    for (auto& m : baseInfo.methods) {
      MethodInfo n = m;
      auto c = m.call;
      n.call = [c](void* self, const MethodArg& a) {
        B* b = static_cast<T*>(self);
        c(b, a);
      };
      AddMethod(std::move(n));
    }
    for (auto& b : baseInfo.bases) _info.bases.push_back(b);
    return *this;
  }

  TypeBuilder& Doc(std::string text) {
    _info.doc = std::move(text);
    return *this;
  }

  TypeInfo& Info() { return _info; }

 private:
  TypeInfo& _info;
  void Replace(FieldInfo f) {
    for (auto& e : _info.fields)
      if (e.name == f.name) {
        e = std::move(f);
        return;
      }
    _info.fields.push_back(std::move(f));
  }
  void AddMethod(MethodInfo m) {
    for (auto& e : _info.methods)
      if (e.name == m.name) {
        e = std::move(m);
        return;
      }
    _info.methods.push_back(std::move(m));
  }
};

class TypeRegistry {
 public:
  static TypeRegistry& Instance();

  template <class T>
  TypeInfo& Component(const std::string& name) {
    static_assert(std::is_base_of_v<zr::Component, T>);
    TypeInfo& info = Slot(name, typeid(T));
    info.kind = TypeKind::Component;
    // Converted on return, not cast from a copy: no count goes up and down again for each component made.
    info.createComponent = []() -> std::shared_ptr<zr::Component> { return MakeComponentShared<T>(); };
    info.fromComponent = [](zr::Component* c) -> void* { return dynamic_cast<T*>(c); };
    info.makeComponent = [](void** self) -> std::shared_ptr<zr::Component> {
      auto p = MakeComponentShared<T>();
      *self = p.get();
      return p;
    };
    TypeBuilder<T> b(info);
    if constexpr (requires(TypeBuilder<T>& tb) { T::Describe(tb); }) T::Describe(b);
    return info;
  }

  template <class T>
  TypeInfo& Record(const std::string& name) {
    static_assert(std::is_base_of_v<RecordBase, T>);
    TypeInfo& info = Slot(name, typeid(T));
    info.kind = TypeKind::Record;
    info.createRecord = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
    info.fromRecord = [](RecordBase* r) -> void* { return dynamic_cast<T*>(r); };
    info.asRecordBase = [](const std::shared_ptr<void>& p) {
      return std::static_pointer_cast<RecordBase>(std::static_pointer_cast<T>(p));
    };
    TypeBuilder<T> b(info);
    if constexpr (requires(TypeBuilder<T>& tb) { T::Describe(tb); }) T::Describe(b);
    return info;
  }

  const TypeInfo* Find(std::string_view name) const;
  const TypeInfo* Find(std::type_index type) const;
  const TypeInfo* FindByInstance(const zr::Component& c) const;
  const TypeInfo* FindByInstance(const RecordBase& r) const;
  std::vector<const TypeInfo*> Types() const;
  // The names of every registered type of one kind, in registration order.
  std::vector<std::string> Names(TypeKind kind) const;

  // Creates a component of a registered type; null when the name is unknown.
  std::shared_ptr<zr::Component> CreateComponent(const std::string& name) const;
  std::shared_ptr<RecordBase> CreateRecord(const std::string& name, void** self) const;
  // The same for a type already looked up (null when it is not of that kind).
  std::shared_ptr<zr::Component> CreateComponent(const TypeInfo& info) const;
  // The same, also giving the new component's address as the type itself (see TypeInfo::makeComponent).
  std::shared_ptr<zr::Component> CreateComponent(const TypeInfo& info, void** self) const;
  std::shared_ptr<RecordBase> CreateRecord(const TypeInfo& info, void** self) const;

 private:
  TypeInfo& Slot(const std::string& name, std::type_index type);
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> _byName;
  std::map<std::type_index, TypeInfo*> _byType;
  std::vector<TypeInfo*> _order;
};

// Reads the fields of a JSON object into an instance described by info; unknown names are errors.
// skip lists keys that are not fields (e.g. "type", "enabled").
bool ReadFields(const TypeInfo& info, void* self, JsonView object, LoadContext& ctx,
                std::span<const std::string_view> skip);
void WriteFields(const TypeInfo& info, const void* self, Json& out, SaveContext& ctx);

// Field-by-field access to a live component through the registry (script `expect` lines, tools).
// The value is returned as JSON text.
Result<std::string> ReadComponentField(zr::Component& component, const std::string& field);

// Calls a registered method by name on a component (or "SetActive" on the object).
Result<void> InvokeMethod(zr::Component& component, const std::string& method, const MethodArg& arg);

}  // namespace zr
