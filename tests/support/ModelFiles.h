/*
 * Turns plain arrays of vertices and indices into a glTF document and the binary buffer it
 * describes. Document does the work shared by both forms: it packs the arrays into one blob and
 * adds a buffer view and an accessor for each, which the mesh then names by index. Gltf embeds
 * that blob in the JSON as base64, while Glb writes JSON and blob as two chunks behind a binary
 * header. The blob is complete only once Document has returned, so both call it first.
 */
#pragma once
// Small glTF 2.0 models made in tests: one mesh of triangles (positions, optional texture coordinates in
// glTF's own convention, v running down the picture), used by one node per offset. As a .gltf text with the
// buffer inline, or as a binary .glb.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"

namespace zr::test {

inline std::string Base64(const std::string& bytes) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended over their
    // neighbours' bits.
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out += t[(v >> (6 * k)) & 63];
  }
  // One or two bytes left over still give four characters, filled up with '='. The single byte "M"
  // (77) gives 19 and 16, so "TQ==".
  if (size_t rest = bytes.size() - i) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += rest == 2 ? t[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

struct GltfModel {
  std::vector<float> positions;  // x y z per vertex
  std::vector<float> uvs;        // u v per vertex, or empty
  std::vector<uint16_t> indices;
  // The default shows the mesh once, at the origin; an empty list leaves a scene without nodes.
  std::vector<Vec3> nodes{{0, 0, 0}};  // one node per offset, each showing the mesh

  std::string Gltf() const {
    std::string blob;
    nlohmann::json d = Document(&blob);
    // Only the text form sets a uri. In a .glb, a first buffer without one means the binary chunk.
    d["buffers"][0]["uri"] = "data:application/octet-stream;base64," + Base64(blob);
    return d.dump();
  }
  std::string Glb() const {
    std::string blob;
    // Chunks of a .glb must end on a multiple of four, and spaces are harmless after JSON: 101
    // bytes become 104. The blob needs no such step, as Append has padded it already.
    std::string json = Document(&blob).dump();
    while (json.size() % 4) json += ' ';
    // Copies the number in the machine's own byte order; the format is little-endian, so this
    // needs a little-endian host.
    auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    std::string out = "glTF";
    u32(out, 2);
    // The total covers the 12-byte header and an 8-byte head for each chunk: JSON of 400 bytes and
    // a blob of 44 give 472.
    u32(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + blob.size()));
    u32(out, static_cast<uint32_t>(json.size()));
    out += "JSON";
    out += json;
    u32(out, static_cast<uint32_t>(blob.size()));
    // The explicit length keeps the closing zero byte, which a conversion from the bare literal
    // would drop.
    out += std::string("BIN\0", 4);
    out += blob;
    return out;
  }

 private:
  // Returns where the values start, then pads the blob to a multiple of four so the next array
  // starts aligned. Three indices take 6 bytes and are padded to 8.
  template <class T>
  static size_t Append(std::string& blob, const std::vector<T>& values) {
    size_t offset = blob.size();
    blob.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    while (blob.size() % 4) blob += '\0';
    return offset;
  }
  nlohmann::json Document(std::string* blob) const {
    using nlohmann::json;
    const size_t count = positions.size() / 3;
    // glTF requires the bounds on the position accessor; starting from reversed extremes lets the
    // first vertex set both.
    json lo = {1e30, 1e30, 1e30}, hi = {-1e30, -1e30, -1e30};
    for (size_t v = 0; v < count; ++v)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k].get<double>(), static_cast<double>(positions[v * 3 + k]));
        hi[k] = std::max(hi[k].get<double>(), static_cast<double>(positions[v * 3 + k]));
      }
    json views = json::array(), accessors = json::array();
    // Adds a view and returns its index for the accessor. The lengths passed in are those of the
    // data without padding.
    auto view = [&](size_t offset, size_t length) {
      views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}});
      return views.size() - 1;
    };
    size_t p = Append(*blob, positions);
    accessors.push_back({{"bufferView", view(p, positions.size() * 4)}, {"componentType", 5126}, {"count", count},
                         {"type", "VEC3"}, {"min", lo}, {"max", hi}});
    json attributes = {{"POSITION", 0}};
    if (!uvs.empty()) {
      size_t u = Append(*blob, uvs);
      accessors.push_back({{"bufferView", view(u, uvs.size() * 4)}, {"componentType", 5126}, {"count", count}, {"type", "VEC2"}});
      attributes["TEXCOORD_0"] = accessors.size() - 1;
    }
    size_t i = Append(*blob, indices);
    // Must stay the last accessor added, since the mesh below takes accessors.size() - 1 for its
    // indices: 2 with texture coordinates, 1 without.
    accessors.push_back({{"bufferView", view(i, indices.size() * 2)}, {"componentType", 5123}, {"count", indices.size()},
                         {"type", "SCALAR"}});
    json nodeList = json::array(), sceneNodes = json::array();
    for (const Vec3& o : nodes) {
      nodeList.push_back({{"mesh", 0}, {"translation", {o.x, o.y, o.z}}});
      sceneNodes.push_back(nodeList.size() - 1);
    }
    return {{"asset", {{"version", "2.0"}}},
            {"scene", 0},
            {"scenes", {{{"nodes", sceneNodes}}}},
            {"nodes", nodeList},
            {"meshes", {{{"primitives", {{{"attributes", attributes}, {"indices", accessors.size() - 1}}}}}}},
            {"accessors", accessors},
            {"bufferViews", views},
            {"buffers", {{{"byteLength", blob->size()}}}}};
  }
};

}  // namespace zr::test
