/*
 * Packs and unpacks zip archives through libzip, with one entry-name check guarding both
 * directions. Unpacking checks every name before it writes anything, extracts into a staging
 * folder beside the target and then renames that into place. Writing queues the source files, lets
 * zip_close do the real reading and compressing into a temporary file, and renames that over the
 * final path. A failure before the rename therefore leaves an earlier folder or archive as it was.
 */
#include "platform/services/BundleArchive.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace zr {

namespace {

namespace fs = std::filesystem;

// Turns a zip_open code into text. The string belongs to the zip_error_t, so it is copied before
// zip_error_fini frees it.
std::string ZipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// Decides by extension alone, ignoring case: "Intro.OGG" is stored, "notes.txt" is deflated.
bool AlreadyCompressed(const std::string& entry) {
  std::string ext = fs::path(entry).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* e : {".png", ".jpg", ".jpeg", ".ogg", ".opus", ".mp3", ".mp4", ".webm", ".zip", ".bin"})
    if (ext == e) return true;
  return false;
}

}  // namespace

bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  // A folder entry such as "art/" ends in a slash; that slash is dropped so that the parts check
  // sees plain "art".
  std::string trimmed = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  std::stringstream parts(trimmed);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part.empty() || part == "." || part == "..") return false;
  return !trimmed.empty();
}

Result<void> UnpackBundle(const std::string& archivePath, const std::string& folder) {
  int error = 0;
  zip_t* zip = zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) return MakeError(archivePath + ": not a readable bundle (" + ZipErrorText(error) + ")");
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  // A separate pass over the names, so that a bad last entry is found before the first one has
  // been written.
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (!name || !IsSafeEntryName(name)) {
      std::string shown = name ? name : "";
      zip_close(zip);
      return MakeError(archivePath + ": entry \"" + shown + "\" would leave the cache folder; the bundle is refused");
    }
  }
  std::error_code ec;
  // A sibling of the target, normally on the same file system, which the final rename needs.
  // Remains of an interrupted run are cleared first.
  const fs::path staging = folder + ".unpacking";
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  std::string failure;
  std::vector<char> buffer(1 << 20);
  for (zip_int64_t i = 0; i < count && failure.empty(); ++i) {
    std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    fs::path target = staging / name;
    if (name.back() == '/') {
      fs::create_directories(target, ec);
      continue;
    }
    // Archives need not list folders as entries of their own, so each file makes its parents.
    fs::create_directories(target.parent_path(), ec);
    zip_file_t* in = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    std::FILE* out = in ? std::fopen(target.string().c_str(), "wb") : nullptr;
    if (!in || !out) {
      failure = archivePath + ": entry \"" + name + "\" cannot be unpacked";
    } else {
      zip_int64_t n;
      while ((n = zip_fread(in, buffer.data(), buffer.size())) > 0)
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
          // A short write takes the same path as a read error: n below zero marks the entry as
          // failed, while n at 0 is its normal end.
          n = -1;
          break;
        }
      if (n < 0) failure = archivePath + ": entry \"" + name + "\" is damaged or cannot be written";
    }
    if (out) std::fclose(out);
    if (in) zip_fclose(in);
  }
  zip_close(zip);
  if (!failure.empty()) {
    fs::remove_all(staging, ec);
    return MakeError(failure);
  }
  // A rename cannot replace a folder that has content, so the old one goes first. The rename then
  // sets ec afresh, so the check below judges the rename alone.
  fs::remove_all(folder, ec);
  fs::rename(staging, folder, ec);
  if (ec) {
    fs::remove_all(staging, ec);
    return MakeError(folder + ": the unpacked bundle cannot be put in place");
  }
  return {};
}

Result<void> WriteBundle(const std::string& archivePath, const std::vector<BundleFile>& files,
                         const std::function<void(int64_t done)>& progress) {
  std::error_code ec;
  fs::create_directories(fs::path(archivePath).parent_path(), ec);
  const std::string temp = archivePath + ".writing";
  fs::remove(temp, ec);
  int error = 0;
  zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return MakeError(archivePath + ": cannot be written (" + ZipErrorText(error) + ")");
  for (const auto& f : files) {
    if (!IsSafeEntryName(f.entry)) {
      zip_discard(zip);
      return MakeError(f.source + ": \"" + f.entry + "\" is not an entry name a bundle may hold");
    }
    // Just names the file, from offset 0 to its end (-1). Its data is read during zip_close, so
    // the source files must stay in place until then.
    zip_source_t* src = zip_source_file(zip, f.source.c_str(), 0, -1);
    // With the overwrite flag a repeated entry name replaces the earlier one instead of failing.
    zip_int64_t index = src ? zip_file_add(zip, f.entry.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      // zip_file_add takes ownership of the source only when it succeeds; after a failure it still
      // has to be freed here.
      if (src) zip_source_free(src);
      std::string why = zip_strerror(zip);
      zip_discard(zip);
      return MakeError(f.source + ": cannot be added to " + archivePath + " (" + why + ")");
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), AlreadyCompressed(f.entry) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  // Passed to libzip by address, so it must outlive the zip_close call that runs the callback.
  struct Progress {
    const std::function<void(int64_t)>* fn;
    int64_t total;
  } p{&progress, 0};
  for (const auto& f : files) p.total += static_cast<int64_t>(fs::file_size(f.source, ec));
  if (progress)
    zip_register_progress_callback_with_state(
        zip, 0.01,
        [](zip_t*, double fraction, void* user) {
          // libzip reports a fraction, scaled here by the summed source sizes: 0.25 of 2,000,000
          // bytes gives 500,000. These are uncompressed bytes, not the archive's size.
          auto* pr = static_cast<Progress*>(user);
          (*pr->fn)(static_cast<int64_t>(fraction * static_cast<double>(pr->total)));
        },
        nullptr, &p);
  // A failed zip_close leaves the archive open, so its error text can still be read and
  // zip_discard must free it.
  if (zip_close(zip) != 0) {
    std::string why = zip_strerror(zip);
    zip_discard(zip);
    fs::remove(temp, ec);
    return MakeError(archivePath + ": cannot be written (" + why + ")");
  }
  fs::rename(temp, archivePath, ec);
  if (ec) return MakeError(archivePath + ": cannot be put in place (" + ec.message() + ")");
  return {};
}

}  // namespace zr
