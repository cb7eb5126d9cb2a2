/*
 * Front end of the picture codecs. It picks a format from a file name or from a buffer's leading
 * bytes, and hands decoding and encoding to the per-format codecs. It also does the file reading
 * and writing around them. Loading reads the whole file into memory and always decodes by content.
 * Saving picks the format from the extension and falls back to BMP. Errors come back as message
 * strings, empty meaning success, and CheckImageSize gives each decoder the same limits.
 */
#include "drawing/image_codec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace quorlux {

ImageFormat FormatFromExtension(std::string_view path) {
  // Only the last path component counts, so a dot in a directory name such as "a.d/readme" yields
  // kNone rather than the extension "d/readme".
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return ImageFormat::kNone;
  std::string ext(path.substr(dot + 1));
  // The cast to unsigned char is needed because std::tolower is undefined for negative char values
  // other than EOF.
  for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  if (ext == "bmp") return ImageFormat::kBmp;
  if (ext == "jpg" || ext == "jpeg") return ImageFormat::kJpeg;
  if (ext == "png") return ImageFormat::kPng;
  if (ext == "gif") return ImageFormat::kGif;
  return ImageFormat::kNone;
}

ImageFormat SniffFormat(std::span<const std::uint8_t> b) {
  // Each test checks a minimum length before indexing. The PNG and GIF tests demand 8 and 6 bytes
  // but compare only the first four.
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFormat::kBmp;
  if (b.size() >= 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return ImageFormat::kPng;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::kJpeg;
  if (b.size() >= 6 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8') return ImageFormat::kGif;
  return ImageFormat::kNone;
}

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kBmp: return "BMP";
    case ImageFormat::kJpeg: return "JPEG";
    case ImageFormat::kPng: return "PNG";
    case ImageFormat::kGif: return "GIF";
    case ImageFormat::kNone: break;
  }
  return "unknown";
}

std::string CheckImageSize(std::int64_t width, std::int64_t height) {
  // The checks run in order: no pixels, then per side, then the total. Once each side is at most
  // 16384 the product cannot overflow. Example: 10000 x 8000 passes the side test, but 80,000,000
  // exceeds 67,108,864 pixels.
  if (width <= 0 || height <= 0) return "image has no pixels";
  if (width > kMaxImageSide || height > kMaxImageSide)
    return "image too large: " + std::to_string(width) + " x " + std::to_string(height) +
           " (at most " + std::to_string(kMaxImageSide) + " per side)";
  if (width * height > kMaxImagePixels)
    return "image too large: " + std::to_string(width * height) + " pixels (at most " +
           std::to_string(kMaxImagePixels) + ")";
  return {};
}

DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, ImageFormat format) {
  // kNone means the content decides; an explicit format skips sniffing even if the bytes disagree.
  if (format == ImageFormat::kNone) format = SniffFormat(bytes);
  switch (format) {
    case ImageFormat::kBmp: return DecodeBmp(bytes);
    case ImageFormat::kPng: return DecodePng(bytes);
    case ImageFormat::kJpeg: return DecodeJpeg(bytes);
    case ImageFormat::kGif: return DecodeGif(bytes);
    case ImageFormat::kNone: break;
  }
  return {{}, "not a BMP, PNG, JPEG or GIF image"};
}

DecodedImage LoadImageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, "cannot open " + path};
  in.seekg(0, std::ios::end);
  // tellg returns -1 on failure, which the size < 0 test below rejects.
  const std::streamoff size = in.tellg();
  // A compressed picture of a 64-Mpixel image is far below 1 GiB.
  if (size < 0 || size > (std::streamoff(1) << 30)) return {{}, "file too large: " + path};
  // Rewind before reading. The vector has exactly the measured size, so a short read makes the
  // read call fail.
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {{}, "cannot read " + path};
  return DecodeImage(bytes, ImageFormat::kNone);
}

EncodedImage EncodeImage(const RasterSurface& image, ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng: return EncodePng(image);
    case ImageFormat::kJpeg: return EncodeJpeg(image);
    case ImageFormat::kGif: return EncodeGif(image);
    // kBmp and kNone share the fallback below, so both become a 24-bit BMP with its image size
    // field written.
    case ImageFormat::kBmp:
    case ImageFormat::kNone: break;
  }
  return EncodeBmp(image);
}

std::string SaveImageFile(const std::string& path, const RasterSurface& image) {
  // Encoding runs before the file is opened, so a failed encode leaves any existing file
  // untouched.
  const EncodedImage enc = EncodeImage(image, FormatFromExtension(path));
  if (!enc.ok()) return enc.error;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "cannot create " + path;
  const bool ok = std::fwrite(enc.bytes.data(), 1, enc.bytes.size(), f) == enc.bytes.size();
  // The file is closed even after a failed write, and fclose is checked because buffered data may
  // only be flushed, and fail, at close.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) return "cannot write " + path;
  return {};
}

}  // namespace quorlux
