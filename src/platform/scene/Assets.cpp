/*
 * Loads assets by path and caches them under type and path, so that repeated requests share one
 * object. LoadErased checks the cache, then takes the render target route, a registered loader or
 * the data record route, and stores what succeeded. The picture and sound loaders read sizes and
 * lengths from file headers and do not decode pixels or samples. Beside the store are the helpers
 * that field reading and writing use for paths and in-memory copies, the pixel handling of render
 * targets, and a process-wide table from asset address to path, guarded by a mutex.
 */
#include "platform/scene/Assets.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/scene/Registry.h"
#include "platform/scene/SceneFile.h"

namespace zr {

namespace {

std::string StemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Succeeds whenever the file opens: a file shorter than n leaves `out` shrunk to the bytes really
// read, so callers must check its size before indexing.
bool ReadHead(const std::string& full, std::vector<unsigned char>* out, size_t n) {
  std::ifstream in(full, std::ios::binary);
  if (!in) return false;
  out->resize(n);
  in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(n));
  out->resize(static_cast<size_t>(in.gcount()));
  return true;
}

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint32_t LittleEndian32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Picture size from the file header (PNG) or the root element's width and height (SVG).
Result<std::shared_ptr<void>> LoadSpriteInfo(const std::string& full, const std::string& path) {
  std::vector<unsigned char> head;
  if (!ReadHead(full, &head, 4096)) return MakeError("picture \"" + path + "\" is missing");
  auto sprite = std::make_shared<Sprite>();
  sprite->path = path;
  sprite->name = StemOf(path);
  static const unsigned char PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The 24 bytes cover the 8-byte signature, the length and type of the first chunk, and the
  // big-endian width at 16 and height at 20.
  if (head.size() >= 24 && std::memcmp(head.data(), PNG, 8) == 0) {
    sprite->width = static_cast<int>(BigEndian32(&head[16]));
    sprite->height = static_cast<int>(BigEndian32(&head[20]));
    return std::static_pointer_cast<void>(sprite);
  }
  std::string text(head.begin(), head.end());
  auto svg = text.find("<svg");
  if (svg != std::string::npos) {
    // The leading space keeps "width" from matching inside "stroke-width". The value starts after
    // the name plus three characters (space, equals sign, quote), and atoi stops at the first
    // character that is no digit, so "24px" gives 24. A missing attribute gives 0.
    auto attr = [&](const char* name) {
      auto p = text.find(std::string(" ") + name + "=\"", svg);
      if (p == std::string::npos) return 0;
      return std::atoi(text.c_str() + p + std::strlen(name) + 3);
    };
    sprite->width = attr("width");
    sprite->height = attr("height");
    return std::static_pointer_cast<void>(sprite);
  }
  return MakeError("picture \"" + path + "\" is neither a PNG nor an SVG file");
}

uint64_t LittleEndian64(const unsigned char* p) {
  return uint64_t(LittleEndian32(p)) | (uint64_t(LittleEndian32(p + 4)) << 32);
}

// Ogg Vorbis and Ogg Opus: rate and channels from the first packet, length from the granule position of the
// stream's last page (Opus counts 48 kHz samples and starts after its pre-skip).
void ReadOggInfo(const std::string& full, const std::vector<unsigned char>& head, AudioClip* clip) {
  if (head.size() < 28) return;
  // Byte 26 counts the entries of the segment table that follows the 27-byte page header, so with
  // one segment the packet starts at 28. The check below makes sure that the 19 bytes of an Opus
  // header are present, which also covers the Vorbis fields read here.
  const size_t packet = 27 + head[26];
  if (packet + 19 > head.size()) return;
  const uint32_t serial = LittleEndian32(&head[14]);
  double samplesPerSecond = 0;
  uint64_t skip = 0;
  if (head[packet] == 0x01 && std::memcmp(&head[packet + 1], "vorbis", 6) == 0) {
    clip->channels = head[packet + 11];
    clip->frequency = static_cast<int>(LittleEndian32(&head[packet + 12]));
    samplesPerSecond = clip->frequency;
  } else if (std::memcmp(&head[packet], "OpusHead", 8) == 0) {
    clip->channels = head[packet + 9];
    skip = uint64_t(head[packet + 10]) | (uint64_t(head[packet + 11]) << 8);
    clip->frequency = static_cast<int>(LittleEndian32(&head[packet + 12]));
    samplesPerSecond = 48000;
  } else {
    return;
  }
  if (samplesPerSecond <= 0) return;
  std::ifstream in(full, std::ios::binary | std::ios::ate);
  if (!in) return;
  const std::streamoff size = in.tellg();
  // An Ogg page is at most 65307 bytes long, so this much of the end is enough to hold the last
  // page from its start.
  const std::streamoff tailSize = std::min<std::streamoff>(size, 65536 + 27);
  std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
  in.seekg(size - tailSize);
  in.read(reinterpret_cast<char*>(tail.data()), tailSize);
  if (in.gcount() != tailSize) return;
  // Searches backwards, so the first match is the last page. The decrement in the condition makes
  // the first index size - 27, where a whole page header still fits; a shorter tail skips the
  // loop. Comparing the serial passes over pages of other streams in the same file.
  for (size_t i = tail.size() >= 27 ? tail.size() - 26 : 0; i-- > 0;) {
    const unsigned char* page = &tail[i];
    if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0 || LittleEndian32(page + 14) != serial) continue;
    const uint64_t granule = LittleEndian64(page + 6);
    if (granule == ~uint64_t(0)) continue;  // no packet ends on this page
    // An Opus granule of 96312 with a pre-skip of 312 gives 96000 / 48000 = 2 seconds. A granule
    // not above the skip gives 0, where the unsigned subtraction would wrap round.
    clip->length = static_cast<float>(static_cast<double>(granule > skip ? granule - skip : 0) / samplesPerSecond);
    return;
  }
}

// Clip length from a WAV header or an Ogg stream; other formats are accepted with an unknown length.
Result<std::shared_ptr<void>> LoadClipInfo(const std::string& full, const std::string& path) {
  std::vector<unsigned char> head;
  if (!ReadHead(full, &head, 256)) return MakeError("sound \"" + path + "\" is missing");
  auto clip = std::make_shared<AudioClip>();
  clip->path = path;
  clip->name = StemOf(path);
  if (head.size() >= 44 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(&head[8], "WAVE", 4) == 0) {
    uint32_t byteRate = 0;
    size_t pos = 12;
    uint32_t dataSize = 0;
    std::error_code ec;
    auto fileSize = std::filesystem::file_size(full, ec);
    while (pos + 8 <= head.size()) {
      uint32_t size = LittleEndian32(&head[pos + 4]);
      // A chunk is an 8-byte header and its body; the 24 bytes checked are that header and the 16
      // bytes of format fields, so the reads below stay inside `head`.
      if (std::memcmp(&head[pos], "fmt ", 4) == 0 && pos + 24 <= head.size()) {
        clip->channels = head[pos + 10] | (head[pos + 11] << 8);
        clip->frequency = static_cast<int>(LittleEndian32(&head[pos + 12]));
        byteRate = LittleEndian32(&head[pos + 16]);
      } else if (std::memcmp(&head[pos], "data", 4) == 0) {
        dataSize = size;
        // Limits the declared size to what the file holds: a data chunk at 36 in a file of 1044
        // bytes counts for at most 1000.
        if (!ec && pos + 8 + dataSize > fileSize) dataSize = static_cast<uint32_t>(fileSize - pos - 8);
        break;
      }
      pos += 8 + size + (size & 1);
    }
    // 176400 bytes at 88200 bytes per second last 2 seconds. Without a format chunk ahead of the
    // data the rate is 0 and the length stays 0, meaning unknown.
    if (byteRate > 0) clip->length = static_cast<float>(dataSize) / static_cast<float>(byteRate);
  } else if (head.size() >= 4 && std::memcmp(head.data(), "OggS", 4) == 0) {
    ReadOggInfo(full, head, clip.get());
  }
  return std::static_pointer_cast<void>(clip);
}

// Checks only that the file exists and fills in path and name; the contents are not opened, so a
// damaged file still loads here.
template <class T>
Result<std::shared_ptr<void>> LoadPlain(const std::string& full, const std::string& path) {
  if (!std::filesystem::exists(full)) return MakeError("file \"" + path + "\" is missing");
  auto a = std::make_shared<T>();
  a->path = path;
  a->name = StemOf(path);
  return std::static_pointer_cast<void>(a);
}

std::mutex g_pathMutex;
// Callers must hold g_pathMutex while they use the returned map.
std::map<const void*, std::string>& DataPaths() {
  static std::map<const void*, std::string> m;
  return m;
}

}  // namespace

AssetStore::AssetStore(std::string root) : _root(std::move(root)) {
  SetLoader(typeid(Sprite), LoadSpriteInfo);
  // Reads the picture as a sprite and copies the fields over, so both types accept the same
  // formats and report the same errors.
  SetLoader(typeid(TextureAsset), [](const std::string& full, const std::string& path) -> Result<std::shared_ptr<void>> {
    auto s = LoadSpriteInfo(full, path);
    if (!s) return s;
    auto sp = std::static_pointer_cast<Sprite>(s.Value());
    auto t = std::make_shared<TextureAsset>();
    t->path = sp->path;
    t->name = sp->name;
    t->width = sp->width;
    t->height = sp->height;
    return std::static_pointer_cast<void>(t);
  });
  SetLoader(typeid(AudioClip), LoadClipInfo);
  SetLoader(typeid(VideoClip), LoadPlain<VideoClip>);
  SetLoader(typeid(FontAsset), LoadPlain<FontAsset>);
}

// Empty and absolute paths come back unchanged; others are joined to the root.
std::string AssetStore::FullPath(const std::string& path) const {
  if (path.empty() || path[0] == '/') return path;
  return (std::filesystem::path(_root) / path).string();
}

// Replaces an entry already there. The pointer must address an object of exactly the type given,
// because Load casts it back from void without a check.
void AssetStore::Put(std::type_index type, const std::string& path, std::shared_ptr<void> asset) {
  _cache[{type, path}] = std::move(asset);
}

Result<std::shared_ptr<void>> AssetStore::LoadErased(std::type_index type, const std::string& path) {
  // The type is part of the key: one picture asked for as a sprite and as a texture gives two
  // entries.
  auto key = std::make_pair(type, path);
  if (auto it = _cache.find(key); it != _cache.end()) return it->second;
  Result<std::shared_ptr<void>> r = MakeError("");
  auto l = _loaders.find(type);
  const bool renderTarget = path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0 &&
                            (type == typeid(TextureAsset) || type == typeid(Sprite));
  if (renderTarget) {
    // A texture or sprite naming a data file shows the render target held there (one object for every user).
    auto target = Load<RenderTexture>(path);
    // The nested Load has cached the target under its own type, which is how textures and sprites
    // naming this file come to share it.
    if (!target) return target.GetError();
    target.Value()->path = path;
    target.Value()->name = StemOf(path);
    if (type == typeid(TextureAsset)) {
      // Converted to TextureAsset before void, since Load casts the void pointer straight back to
      // TextureAsset. RenderTexture has two bases, so the address of that part need not be the
      // address of the whole object.
      r = std::static_pointer_cast<void>(std::shared_ptr<TextureAsset>(target.Value()));
    } else {
      auto sprite = std::make_shared<Sprite>();
      sprite->path = path;
      sprite->name = StemOf(path);
      sprite->renderTarget = target.Value();
      r = std::static_pointer_cast<void>(sprite);
    }
  } else if (l != _loaders.end()) {
    r = l->second(FullPath(path), path);
  } else if (const TypeInfo* info = TypeRegistry::Instance().Find(type); info && info->kind == TypeKind::Record) {
    r = LoadDataAsset(type, path);
  } else {
    return MakeError("no loader for assets of type " + DemangledTypeName(type));
  }
  if (!r) return r;
  // Failures return before this point and are not cached, so a later request tries the file again.
  _cache[key] = r.Value();
  return r;
}

Result<std::shared_ptr<void>> AssetStore::LoadDataAsset(std::type_index type, const std::string& path) {
  void* self = nullptr;
  std::string typeName;
  auto rec = LoadDataFile(*this, path, &self, &typeName);
  if (!rec) return rec.GetError();
  const TypeInfo* want = TypeRegistry::Instance().Find(type);
  const TypeInfo* got = TypeRegistry::Instance().Find(typeName);
  // The types must be identical; a file holding a type derived from the wanted one is refused too.
  if (want != got)
    return MakeError(path + ": type: the file holds a " + typeName + ", a " + (want ? want->name : "?") +
                     " is expected");
  // Keyed by the concrete object's address, the same one an asset field later passes to
  // AssetPathOf when it is written out.
  RememberDataAssetPath(self, path);
  // Share ownership with the record while pointing at the concrete type.
  return std::shared_ptr<void>(rec.Value(), self);
}

// False means that the value is not a carried asset; no error is reported, and the field reader
// goes on to treat it as a path.
bool ReadCarriedAsset(JsonView j, LoadContext& ctx, std::shared_ptr<void>* out) {
  if (!ctx.carriedAssets || !j.IsObject()) return false;
  JsonView it = j;
  if (!j.Find("$asset", &it) || !it.IsUnsigned()) return false;
  const size_t index = it.Number<uint64_t>();
  if (index >= ctx.carriedAssets->size()) return false;
  *out = (*ctx.carriedAssets)[index];
  return true;
}

bool WriteCarriedAsset(std::shared_ptr<void> asset, Json& out, SaveContext& ctx) {
  if (!ctx.carriedAssets) return false;
  out = Json::object();
  // The index is the table's size before the push, so the first asset gets 0; pushing first would
  // make each reference point one entry too far.
  out["$asset"] = ctx.carriedAssets->size();
  ctx.carriedAssets->push_back(std::move(asset));
  return true;
}

bool ReadAssetPath(JsonView j, std::string* path, LoadContext& ctx) {
  path->clear();
  // Null is a valid empty reference: it returns true with an empty path, and the field stays
  // unset.
  if (j.IsNull()) return true;
  if (!j.IsString()) {
    ctx.Fail("expected an asset path (a string), got " + j.KindName());
    return false;
  }
  path->assign(j.AsStringView());
  // Two dots are refused anywhere, even inside a name such as "a..b.png".
  if (path->find("..") != std::string::npos || (!path->empty() && (*path)[0] == '/')) {
    ctx.Fail("asset path \"" + *path + "\" must stay inside the game folder");
    path->clear();
    return false;
  }
  return true;
}

// Keeps the buffer and its size. The zeroed pixels have alpha 0, so the opaque mark has to go as
// well.
void RenderTexture::DiscardContents() {
  ++_discardCount;
  std::fill(_pixels.begin(), _pixels.end(), static_cast<unsigned char>(0));
  _opaque = false;
  ++_version;
}

void RenderTexture::Release() {
  ++_releaseCount;
  _created = false;
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  std::vector<unsigned char>().swap(_pixels);
  _pixelWidth = _pixelHeight = 0;
  ++_version;
}

void RenderTexture::SwapPixels(std::vector<unsigned char>& rgba, int w, int h, bool opaque) {
  // Exchanges buffers without copying; the size of `rgba` is not checked against w and h here.
  _pixels.swap(rgba);
  _opaque = opaque;
  _pixelWidth = w;
  _pixelHeight = h;
  _created = true;
  ++_version;
}

uint32_t RenderTexture::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= _pixelWidth || y >= _pixelHeight) return 0;
  // Four bytes per pixel: in a picture 4 wide, (1, 2) starts at (2 * 4 + 1) * 4 = 36. The next
  // check covers a buffer shorter than its stated size.
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(_pixelWidth) + static_cast<size_t>(x)) * 4;
  if (i + 3 >= _pixels.size()) return 0;
  return (uint32_t{_pixels[i]} << 24) | (uint32_t{_pixels[i + 1]} << 16) | (uint32_t{_pixels[i + 2]} << 8) | _pixels[i + 3];
}

void RememberDataAssetPath(const void* asset, std::string path) {
  std::lock_guard lock(g_pathMutex);
  DataPaths()[asset] = std::move(path);
}

// Gives an empty string for an address that was not remembered, and returns a copy, so the result
// stays valid once the lock is released.
std::string AssetPathOf(const void* asset, std::type_index) {
  std::lock_guard lock(g_pathMutex);
  auto it = DataPaths().find(asset);
  return it == DataPaths().end() ? std::string() : it->second;
}

}  // namespace zr
