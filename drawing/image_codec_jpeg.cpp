// JPEG through libjpeg(-turbo). Errors longjmp back to the call; every C++
// object is constructed before the setjmp so that nothing needs unwinding.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "drawing/image_codec.h"

namespace quorlux {

namespace {

// mgr must stay the first member. libjpeg holds a pointer to it, and OnJpegError casts that
// pointer back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error exit. It formats the message into the buffer and jumps back to
// the setjmp of the running decode or encode, never returning to the library.
void OnJpegError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings and trace messages are dropped.
void IgnoreJpegMessage(j_common_ptr, int) {}

}  // namespace

DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes) {
  DecodedImage out;
  std::vector<std::uint8_t> row;
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.mgr.emit_message = IgnoreJpegMessage;
  // Nonzero only when control comes back through longjmp. The surface is reset because it may be
  // partly filled.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    out.image = RasterSurface();
    out.error = std::string("JPEG: ") + err.message;
    return out;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // TRUE makes a stream without an image an error, so the header fields below are valid.
  jpeg_read_header(&cinfo, TRUE);
  // The size is checked before jpeg_start_decompress and before any surface is allocated.
  out.error = CheckImageSize(cinfo.image_width, cinfo.image_height);
  if (!out.error.empty()) {
    jpeg_destroy_decompress(&cinfo);
    out.error = "JPEG: " + out.error;
    return out;
  }
  cinfo.out_color_space = JCS_RGB;  // greyscale and YCbCr both come out as RGB
  jpeg_start_decompress(&cinfo);
  out.image = RasterSurface(int(cinfo.output_width), int(cinfo.output_height));
  // The copy loop assumes 3 bytes per pixel; any other component count is refused.
  if (out.image.IsEmpty() || cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    out.error = "JPEG: cannot decode to RGB";
    return out;
  }
  row.resize(std::size_t(cinfo.output_width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // The row index is captured first, because jpeg_read_scanlines advances output_scanline.
    const JDIMENSION y = cinfo.output_scanline;
    // A call that returns no line ends the loop, and rows not reached keep the surface's initial
    // contents.
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    Pixel* dst = out.image.Row(int(y));
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x)
      dst[x] = 0xFF000000u | (Pixel(row[x * 3]) << 16) | (Pixel(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

EncodedImage EncodeJpeg(const RasterSurface& image, int quality) {
  EncodedImage out;
  if (image.IsEmpty()) {
    out.error = "JPEG: empty image";
    return out;
  }
  std::vector<std::uint8_t> row(std::size_t(image.Width()) * 3);
  jpeg_compress_struct cinfo{};
  JpegError err{};
  // Null and 0 ask jpeg_mem_dest to allocate the buffer itself, and also make the error path's
  // free harmless before that happens.
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.mgr.emit_message = IgnoreJpegMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    out.error = std::string("JPEG: ") + err.message;
    return out;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  // Input parameters must be set before jpeg_set_defaults, which bases its choices on
  // in_color_space.
  cinfo.image_width = JDIMENSION(image.Width());
  cinfo.image_height = JDIMENSION(image.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE restricts the quantisation tables to baseline-compatible values.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const Pixel* src = image.Row(int(cinfo.next_scanline));
    for (int x = 0; x < image.Width(); ++x) {
      // 0xFFRRGGBB words become R, G, B bytes; the top byte is dropped.
      row[std::size_t(x) * 3] = std::uint8_t(src[x] >> 16);
      row[std::size_t(x) * 3 + 1] = std::uint8_t(src[x] >> 8);
      row[std::size_t(x) * 3 + 2] = std::uint8_t(src[x]);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The bytes are copied out before destroy, and the buffer is freed here by the caller.
  out.bytes.assign(mem, mem + memSize);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

}  // namespace quorlux
