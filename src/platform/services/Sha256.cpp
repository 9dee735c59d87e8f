/*
 * Feeds bytes to an OpenSSL digest context and returns the result as hex text. The context is
 * ready from construction, and Add may be called repeatedly before HexDigest. OfText and OfFile
 * run that sequence on a local object.
 */
#include "platform/services/Sha256.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <vector>

namespace zr {

struct Sha256::Impl {
  EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : _impl(std::make_unique<Impl>()) {
  _impl->ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(_impl->ctx, EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(_impl->ctx); }

void Sha256::Add(const void* data, size_t size) {
  if (size > 0) EVP_DigestUpdate(_impl->ctx, data, size);
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(_impl->ctx, digest, &length);
  // A finished context takes no more data until it is initialised again.
  EVP_DigestInit_ex(_impl->ctx, EVP_sha256(), nullptr);
  static const char* HEX = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    out += HEX[digest[i] >> 4];
    out += HEX[digest[i] & 15];
  }
  return out;
}

std::string Sha256::OfText(const std::string& text) {
  Sha256 h;
  h.Add(text.data(), text.size());
  return h.HexDigest();
}

Result<std::string> Sha256::OfFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return MakeError(path + ": cannot be read");
  Sha256 h;
  // Reading in pieces of 1 MiB keeps memory use independent of the file's size.
  std::vector<unsigned char> buffer(1 << 20);
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) h.Add(buffer.data(), n);
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return MakeError(path + ": read error");
  return h.HexDigest();
}

bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace zr
