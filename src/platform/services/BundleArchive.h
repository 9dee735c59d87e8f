#pragma once
// Content bundles: zip archives (libzip). Entries are stored without compression when the file is already
// compressed (pictures, sounds, videos) and deflated otherwise.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace zr {

// True for an entry name that stays inside the folder it is unpacked into: relative, no "." or ".." part,
// no backslash, no empty part.
bool IsSafeEntryName(const std::string& name);

// Unpacks an archive into folder (made afresh; an existing folder is replaced only once everything is
// unpacked). An entry whose name would leave the folder refuses the whole archive and leaves nothing behind.
Result<void> UnpackBundle(const std::string& archivePath, const std::string& folder);

struct BundleFile {
  std::string source;  // the file on disk
  std::string entry;   // its name in the archive
};

// Writes an archive of the files; progress (optional) gets the bytes written so far.
Result<void> WriteBundle(const std::string& archivePath, const std::vector<BundleFile>& files,
                         const std::function<void(int64_t done)>& progress = nullptr);

}  // namespace zr
