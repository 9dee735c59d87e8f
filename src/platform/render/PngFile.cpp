#include "platform/render/PngFile.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace zr {

namespace {

// The picture's rows are filtered and compressed in this many parts, taken in turn by up to THREADS threads
// (rows differ in how long they take: a thread done with a plain part takes the next one). The number of parts is
// fixed, so a picture makes the same file on every machine.
constexpr int PARTS = 32;
constexpr int THREADS = 8;
// Fewer rows than this per part are not worth a thread.
constexpr int MIN_ROWS_PER_PART = 16;

struct Part {
  int y0 = 0, y1 = 0;
  // Raw deflate data, ending on a byte boundary (or the stream's end): `used` of the buffer's bytes. The buffer
  // is left uninitialised, so only the pages the compressed data reaches are ever touched (zeroing the
  // worst-case size would touch as much memory as the picture itself).
  std::unique_ptr<uint8_t[]> out;
  size_t used = 0;
  uLong adler = 1;
  size_t length = 0;  // uncompressed bytes (filter byte and filtered row, per row)
  uLong crc = 0;      // of its IDAT chunk (the chunk's type and the part's data)
  bool ok = false;
};

// Filters rows [y0, y1) with the "sub" filter (each byte less the one a pixel to its left) and deflates them
// at zlib's fastest level with run-length matching. A part other than the last ends with a full flush, so
// the parts joined are one deflate stream.
void CompressPart(const uint8_t* pixels, int width, int pitch, bool last, Part* part) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> row(rowBytes + 1);
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return;
  const size_t rows = static_cast<size_t>(part->y1 - part->y0);
  const size_t capacity = deflateBound(&z, static_cast<uLong>(rows * (rowBytes + 1))) + 64;
  part->out.reset(new (std::nothrow) uint8_t[capacity]);
  if (!part->out) {
    deflateEnd(&z);
    return;
  }
  z.next_out = part->out.get();
  z.avail_out = static_cast<uInt>(capacity);
  bool ok = true;
  for (int y = part->y0; y < part->y1 && ok; ++y) {
    const uint8_t* src = pixels + static_cast<size_t>(y) * pitch;
    row[0] = 1;  // sub
    std::memcpy(&row[1], src, std::min<size_t>(4, rowBytes));
    for (size_t i = 4; i < rowBytes; ++i) row[1 + i] = static_cast<uint8_t>(src[i] - src[i - 4]);
    part->adler = adler32(part->adler, row.data(), static_cast<uInt>(row.size()));
    part->length += row.size();
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    const bool end = y + 1 == part->y1;
    const int flush = end ? (last ? Z_FINISH : Z_FULL_FLUSH) : Z_NO_FLUSH;
    const int r = deflate(&z, flush);
    ok = z.avail_in == 0 && (r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR) && z.avail_out > 0;
    if (end && last) ok = ok && r == Z_STREAM_END;
  }
  part->used = capacity - z.avail_out;
  deflateEnd(&z);
  part->crc = crc32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4), part->out.get(), static_cast<uInt>(part->used));
  part->ok = ok;
}

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  const uint8_t b[4] = {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16), static_cast<uint8_t>(x >> 8),
                        static_cast<uint8_t>(x)};
  v.insert(v.end(), b, b + 4);
}

// One chunk: length, type, data and the CRC of type and data (`knownCrc` when it was found already).
bool WriteChunk(std::FILE* file, const char type[4], const uint8_t* data, size_t size, const uLong* knownCrc = nullptr) {
  std::vector<uint8_t> head;
  PutU32(head, static_cast<uint32_t>(size));
  head.insert(head.end(), type, type + 4);
  uLong crc = 0;
  if (knownCrc) {
    crc = *knownCrc;
  } else {
    crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
  }
  std::vector<uint8_t> tail;
  PutU32(tail, static_cast<uint32_t>(crc));
  return std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
         (size == 0 || std::fwrite(data, 1, size, file) == size) && std::fwrite(tail.data(), 1, 4, file) == 4;
}

// The whole file; false with *error set.
bool WriteFile(std::FILE* file, const uint8_t* pixels, int width, int height, int pitch, std::string* error) {
  const int parts = std::clamp(height / MIN_ROWS_PER_PART, 1, PARTS);
  std::vector<Part> list(static_cast<size_t>(parts));
  for (int i = 0; i < parts; ++i) {
    list[i].y0 = static_cast<int>(static_cast<long long>(height) * i / parts);
    list[i].y1 = static_cast<int>(static_cast<long long>(height) * (i + 1) / parts);
  }
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::min(parts, THREADS));
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next++; i < parts; i = next++) CompressPart(pixels, width, pitch, i + 1 == parts, &list[i]);
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (auto& w : workers) w.join();
  for (const Part& p : list)
    if (!p.ok) {
      *error = "the picture could not be compressed";
      return false;
    }
  static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  PutU32(header, static_cast<uint32_t>(width));
  PutU32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, not interlaced
  // The zlib stream: its header (deflate, 32 KB window, fastest level), the parts, the checksum of them all.
  uLong adler = 1;
  for (const Part& p : list) adler = adler32_combine(adler, p.adler, static_cast<z_off_t>(p.length));
  const uint8_t zlibHead[2] = {0x78, 0x01};
  std::vector<uint8_t> checksum;
  PutU32(checksum, static_cast<uint32_t>(adler));
  bool ok = std::fwrite(SIGNATURE, 1, 8, file) == 8 && WriteChunk(file, "IHDR", header.data(), header.size()) &&
            WriteChunk(file, "IDAT", zlibHead, 2);
  for (size_t i = 0; i < list.size() && ok; ++i) ok = WriteChunk(file, "IDAT", list[i].out.get(), list[i].used, &list[i].crc);
  ok = ok && WriteChunk(file, "IDAT", checksum.data(), checksum.size()) && WriteChunk(file, "IEND", nullptr, 0);
  if (!ok) *error = "cannot write the file";
  return ok;
}

}  // namespace

Result<void> WritePngRgba(const std::string& path, const uint8_t* pixels, int width, int height, int pitch) {
  if (width <= 0 || height <= 0 || !pixels) return MakeError(path + ": cannot write PNG: empty picture");
  // PNG's own limit on a side; far past what a screen has.
  if (width > 0x7fffffff / 4 || height > 0x7fffffff)
    return MakeError(path + ": cannot write PNG: the picture is too large");
  std::string temp = path + ".part";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return MakeError(path + ": cannot write PNG: cannot create the file");
  std::string message;
  bool ok = WriteFile(file, pixels, width, height, pitch, &message);
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    message = "cannot finish writing the file";
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(temp, path, ec);
    if (!ec) return {};
    message = "cannot move the finished file into place: " + ec.message();
  }
  std::filesystem::remove(temp, ec);
  return MakeError(path + ": cannot write PNG: " + message);
}

}  // namespace zr
