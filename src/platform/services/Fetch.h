#pragma once
// Fetching files from an http://, https:// or file:// address, or a folder path, with libcurl.
//
// A fetch to a file resumes what is already in the file with a range request, retries a few times with a
// growing pause (a refused or cut connection, a truncated body, a stalled transfer, a 5xx, 408 or 429 answer),
// and gives up at once on other 4xx answers and on a missing local file. A transfer that receives nothing for
// the stall time-out is cut and counts as a failed attempt. Runs on the calling thread (a worker).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Result.h"

namespace zr {

class Sha256;

struct FetchOptions {
  int connectTimeoutMs = 5000;
  int stallTimeoutMs = 10000;  // no byte for this long: the attempt fails
  int attempts = 4;
  int backoffMs = 250;  // pause before the second attempt, doubled before each further one
};

// What a fetch reports as bytes arrive: the bytes in the file so far (may drop to 0 when a server ignores a
// range request and the file starts over).
using FetchProgress = std::function<void(int64_t bytesInFile)>;

// An address for a base address and a relative name: "http://h/base" + "a.zip" -> "http://h/base/a.zip";
// a folder path becomes a file:// address with its parts escaped.
std::string JoinAddress(const std::string& base, const std::string& name);
bool IsRemoteAddress(const std::string& address);

// Fetches address into path. expectedSize (-1 when unknown) ends the transfer early when the file already holds
// that many bytes and makes a shorter body a truncated one. digest (optional) receives the file's bytes from
// the first, so after success it holds the digest of the whole file. cancel (optional) ends the fetch at the
// next chance with an error.
Result<void> FetchToFile(const std::string& address, const std::string& path, int64_t expectedSize,
                         const FetchOptions& options, const FetchProgress& progress = nullptr,
                         Sha256* digest = nullptr, const std::atomic<bool>* cancel = nullptr);

// Fetches a whole text (a catalogue) into memory, with the same retries.
Result<std::string> FetchText(const std::string& address, const FetchOptions& options,
                              const std::atomic<bool>* cancel = nullptr);

}  // namespace zr
