#pragma once
// Errors as values: content, save and network failures travel as a Result carrying a message that names
// the file, the object and the field. Asserts are kept for programmer invariants only.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zr {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : _v(std::move(value)) {}
  Result(Error error) : _v(std::move(error)) {}

  bool Ok() const { return _v.index() == 0; }
  explicit operator bool() const { return Ok(); }
  T& Value() & { return std::get<0>(_v); }
  const T& Value() const& { return std::get<0>(_v); }
  T&& Value() && { return std::get<0>(std::move(_v)); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }
  T& operator*() & { return Value(); }
  const std::string& ErrorMessage() const { return std::get<1>(_v).message; }
  const Error& GetError() const { return std::get<1>(_v); }

 private:
  std::variant<T, Error> _v;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : _error(std::move(error)) {}
  bool Ok() const { return !_error.has_value(); }
  explicit operator bool() const { return Ok(); }
  const std::string& ErrorMessage() const { return _error->message; }
  const Error& GetError() const { return *_error; }

 private:
  std::optional<Error> _error;
};

inline Error MakeError(std::string message) { return Error{std::move(message)}; }

}  // namespace zr
