#include "drawing/image_codec.h"

namespace quorlux {

ImageFormat FormatFromExtension(std::string_view) { return ImageFormat::kNone; }
ImageFormat SniffFormat(std::span<const std::uint8_t>) { return ImageFormat::kNone; }
const char* FormatName(ImageFormat) { return ""; }
DecodedImage DecodeImage(std::span<const std::uint8_t>, ImageFormat) { return {{}, "not implemented"}; }
DecodedImage LoadImageFile(const std::string&) { return {{}, "not implemented"}; }
EncodedImage EncodeImage(const RasterSurface&, ImageFormat) { return {{}, "not implemented"}; }
std::string SaveImageFile(const std::string&, const RasterSurface&) { return "not implemented"; }
DecodedImage DecodeBmp(std::span<const std::uint8_t>) { return {{}, "not implemented"}; }
DecodedImage DecodePng(std::span<const std::uint8_t>) { return {{}, "not implemented"}; }
DecodedImage DecodeJpeg(std::span<const std::uint8_t>) { return {{}, "not implemented"}; }
DecodedImage DecodeGif(std::span<const std::uint8_t>) { return {{}, "not implemented"}; }
EncodedImage EncodeBmp(const RasterSurface&) { return {{}, "not implemented"}; }
EncodedImage EncodePng(const RasterSurface&) { return {{}, "not implemented"}; }
EncodedImage EncodeJpeg(const RasterSurface&, int) { return {{}, "not implemented"}; }
EncodedImage EncodeGif(const RasterSurface&) { return {{}, "not implemented"}; }
std::string CheckImageSize(std::int64_t, std::int64_t) { return {}; }

}  // namespace quorlux
