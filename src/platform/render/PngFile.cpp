#include "platform/render/PngFile.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace zr {

namespace {

struct PngError {
  std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
  static_cast<PngError*>(png_get_error_ptr(png))->message = message ? message : "unknown error";
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The libpng part, kept free of C++ objects with destructors so that the error jump skips nothing.
bool WriteRows(std::FILE* file, const uint8_t* pixels, int width, int height, int pitch, PngError* error,
               png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (!png) {
    error->message = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * pitch);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<void> WritePngRgba(const std::string& path, const uint8_t* pixels, int width, int height, int pitch) {
  if (width <= 0 || height <= 0 || !pixels) return MakeError(path + ": cannot write PNG: empty picture");
  std::string temp = path + ".part";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return MakeError(path + ": cannot write PNG: cannot create the file");
  PngError error;
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  bool ok = WriteRows(file, pixels, width, height, pitch, &error, rows.data());
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error.message = "cannot finish writing the file";
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(temp, path, ec);
    if (!ec) return {};
    error.message = "cannot move the finished file into place: " + ec.message();
  }
  std::filesystem::remove(temp, ec);
  return MakeError(path + ": cannot write PNG: " + error.message);
}

}  // namespace zr
