/*
 * Builds a PDF 1.4 file by hand from rendered page surfaces. Object 1 is the catalog and object 2
 * the page tree. Each page then adds three objects: the page, its content stream and its image.
 * begin records each object's byte offset as the object starts, so the xref table at the end can
 * list them, and startxref points to that table. Each image is the surface's pixels as 8-bit RGB,
 * packed by RunLength.
 */
#include "canvas/board_pdf.h"

#include "base/check.h"

#include <cstdio>
#include <string>

namespace quorlux {
namespace {

// PackBits as PDF's RunLengthDecode reads it: a length byte 0-127 copies
// that many + 1 bytes, 129-255 repeats the next byte 257 - length times,
// 128 ends the data.
void RunLength(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t run = 1;
    while (i + run < in.size() && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 2) {
      // A run of 5 writes 252; the reader repeats the next byte 257 - 252 = 5 times. Even a pair
      // is written as a run.
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    std::size_t start = i, n = 0;
    // A literal stops where three equal bytes begin, or at 128 bytes. For example, ABCCCD gives a
    // literal AB, a run of three Cs, then a literal D.
    while (i < in.size() && n < 128) {
      if (i + 2 < in.size() && in[i] == in[i + 1] && in[i] == in[i + 2]) break;
      ++i;
      ++n;
    }
    // n is at least 1: the byte at i was not repeated, so the three-byte test fails on the first
    // pass.
    out.push_back(static_cast<uint8_t>(n - 1));
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start), in.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // 128 marks the end of the data for the decoder.
  out.push_back(128);
}

}  // namespace

std::vector<uint8_t> BoardPdf(std::span<const RasterSurface> pages) {
  QX_CHECK(!pages.empty(), "a PDF has at least one page");
  std::vector<uint8_t> out;
  std::vector<std::size_t> offsets;  // of objects 1..n
  auto text = [&out](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
  auto begin = [&](std::size_t number) {
    // Objects are begun in rising order, so offsets grows one entry per new object.
    if (offsets.size() < number) offsets.resize(number);
    offsets[number - 1] = out.size();
    text(std::to_string(number) + " 0 obj\n");
  };
  text("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  // Objects: 1 catalog, 2 page tree, then per page: page, contents, image.
  const std::size_t n = pages.size();
  begin(1);
  text("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  begin(2);
  text("<< /Type /Pages /Count " + std::to_string(n) + " /Kids [");
  // Page objects are numbered 3, 6, 9, and so on.
  for (std::size_t i = 0; i < n; ++i) text(std::to_string(3 + 3 * i) + " 0 R ");
  text("] >>\nendobj\n");
  std::vector<uint8_t> rgb, packed;
  for (std::size_t i = 0; i < n; ++i) {
    const RasterSurface& page = pages[i];
    const std::size_t obj = 3 + 3 * i;
    char size[64];
    // Pixels become points at kPdfDotsPerInch; 1500 pixels at 150 per inch give 720 points.
    const double w = page.Width() * 72.0 / kPdfDotsPerInch, h = page.Height() * 72.0 / kPdfDotsPerInch;
    std::snprintf(size, sizeof size, "%.2f %.2f", w, h);
    begin(obj);
    text("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::string(size) + "] /Contents " +
         std::to_string(obj + 1) + " 0 R /Resources << /XObject << /Im0 " + std::to_string(obj + 2) +
         " 0 R >> >> >>\nendobj\n");
    // Turns "720.00 540.00" into "720.00 0 0 540.00", the matrix that stretches the unit image
    // square over the whole page.
    const std::string draw = "q " + std::string(size).replace(std::string(size).find(' '), 1, " 0 0 ") + " 0 0 cm /Im0 Do Q\n";
    begin(obj + 1);
    text("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "endstream\nendobj\n");
    rgb.clear();
    rgb.reserve(static_cast<std::size_t>(page.Width()) * static_cast<std::size_t>(page.Height()) * 3);
    for (int y = 0; y < page.Height(); ++y) {
      const Pixel* row = page.Row(y);
      for (int x = 0; x < page.Width(); ++x) {
        // Bits 16 to 23 become red, 8 to 15 green and 0 to 7 blue; higher bits are dropped.
        rgb.push_back(static_cast<uint8_t>(row[x] >> 16));
        rgb.push_back(static_cast<uint8_t>(row[x] >> 8));
        rgb.push_back(static_cast<uint8_t>(row[x]));
      }
    }
    packed.clear();
    RunLength(rgb, packed);
    begin(obj + 2);
    text("<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.Width()) + " /Height " +
         std::to_string(page.Height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /RunLengthDecode /Length " +
         std::to_string(packed.size()) + " >>\nstream\n");
    // /Length counts only the packed bytes; the newline before endstream is outside it.
    out.insert(out.end(), packed.begin(), packed.end());
    text("\nendstream\nendobj\n");
  }
  const std::size_t xref = out.size();
  // Entry 0 is the head of the free list. Each entry is 20 bytes: ten offset digits, the
  // generation, a flag and two end bytes.
  text("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
  for (std::size_t off : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    text(line);
  }
  // /Size counts objects 1 to n plus object 0.
  text("trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n");
  return out;
}

}  // namespace quorlux
