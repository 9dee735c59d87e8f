#pragma once
// SHA-256 digests (OpenSSL's), as 64 lower-case hex digits.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/Result.h"

namespace zr {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Add(const void* data, size_t size);
  // The digest of everything added; the object starts over afterwards.
  std::string HexDigest();

  static std::string OfText(const std::string& text);
  // The digest of a file's bytes; an error naming the file when it cannot be read.
  static Result<std::string> OfFile(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// True for 64 hex digits (either case).
bool IsSha256Hex(const std::string& text);

}  // namespace zr
