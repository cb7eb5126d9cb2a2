#include "canvas/picture_sharing.h"

#include "base/log_file.h"
#include "base/paths.h"
#include "drawing/bitmap_depth.h"
#include "drawing/image_codec.h"
#include "drawing/shape_images.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quorlux {

namespace {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// `path`, or "<stem>_2.bmp", "<stem>_3.bmp" ... when a picture pasted in
// the same second has the name already: its file may still be on its way
// to the group and must not change under the stream.
std::string FreePasteName(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return path;
  std::filesystem::path p(path);
  for (int n = 2; n < 1000; ++n) {
    std::string candidate = (p.parent_path() / (p.stem().string() + "_" + std::to_string(n) + ".bmp")).string();
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
  return path;
}

}  // namespace

std::string PastedPictureName(const LocalTime& t) {
  char name[96];
  std::snprintf(name, sizeof name, "%s/%d%d%d%d%d%d.bmp", kPasteFolder, t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return name;
}

PictureSharing::PictureSharing(Whiteboard& board, DrawingLink& drawing, PictureLink& pictures, UiPort& ui,
                               PictureDecoder* decoder)
    : board_(board), drawing_(drawing), pictures_(pictures), ui_(ui), decoder_(decoder ? *decoder : inline_) {}

PlacedPicture PictureSharing::Place(std::unique_ptr<RasterSurface> image, bool stretch, CanvasPoint at,
                                    std::string path) {
  PlacedPicture p;
  p.number = ++counter_;
  p.author = drawing_.LocalUserId();
  p.slot = 0;
  p.stretch = stretch;
  p.at = at;
  p.width = image->Width();
  p.height = image->Height();
  p.path = std::move(path);
  p.clock = board_.AddPicture(0, std::move(image), p.number, stretch, at);
  return p;
}

std::string PictureErrorText(const DecodedImage& decoded, bool fileRead) {
  if (!fileRead) return "文件无法读取";
  if (decoded.error.rfind("not a ", 0) == 0) return "不是 BMP、PNG、JPEG 或 GIF 格式的图片";
  if (decoded.error.rfind("image too large", 0) == 0)
    return "图片太大（每边最多 " + std::to_string(kMaxImageSide) + " 像素）";
  return "图片已损坏，无法读取";
}

std::optional<PlacedPicture> PictureSharing::OpenPicture(const std::string& path) {
  // A locked member's picture would change his board alone.
  if (!drawing_.MayDrawLocally()) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
  DecodedImage decoded;
  if (!bytes) decoded.error = "文件无法读取";
  else decoded = DecodeImage(*bytes);
  if (!decoded.ok()) {
    AppLog().Write("打开图片失败: " + path + ": " + decoded.error, 2);
    ui_.MessageBox(std::string(kPictureUnreadable) + path + "\n" + PictureErrorText(decoded, bytes.has_value()),
                   Buttons::Ok);
    return std::nullopt;
  }
  const int32_t w = decoded.image.Width(), h = decoded.image.Height();
  const auto& doc = board_.View().Document();
  bool stretch = false;
  if (doc.right - doc.left < w || doc.bottom - doc.top < h)
    stretch = ui_.MessageBox(kPictureTooLargeQuestion, Buttons::YesNo) == Answer::No;
  uint64_t bitmapBytes = DeviceBitmapBytes(DecodedBitsPerPixel(*bytes), w, h);
  PlacedPicture p = Place(std::make_unique<RasterSurface>(std::move(decoded.image)), stretch, {0, 0}, path);
  if (bitmapBytes <= kPictureShareLimitBytes) {
    p.shared = SharePicture(path, p.number, stretch, p.clock);
  } else {
    board_.KeepPictureLocal(p.number);
    // Outside a group nothing is shared anyway: no word about sending.
    if (drawing_.MaySendDrawing()) ui_.MessageBox(kPictureOverShareLimit, Buttons::Ok);
  }
  if (placed) placed(p);
  return p;
}

std::optional<PlacedPicture> PictureSharing::PastePicture(const RasterSurface& image, const LocalTime& now,
                                                          int screenDepth) {
  if (image.IsEmpty() || !drawing_.MayDrawLocally()) return std::nullopt;
  MakeFolders(kPasteFolder);
  std::string path = FreePasteName(PastedPictureName(now));
  EncodedImage bmp = EncodeScreenDepthBmp(image, screenDepth);
  if (!bmp.ok() || !WriteWholeFile(path, bmp.bytes)) {
    AppLog().Write("粘贴图片无法写入: " + path, 2);
    return std::nullopt;
  }
  // What the members decode from the file is what is placed here.
  DecodedImage decoded = DecodeImage(bmp.bytes, ImageFormat::kBmp);
  if (!decoded.ok()) return std::nullopt;
  const auto& view = board_.View().View();
  CanvasPoint at{view.left, view.top};
  PlacedPicture p = Place(std::make_unique<RasterSurface>(std::move(decoded.image)), true, at, path);
  // The members place a received picture at (0, 0): a picture pasted into
  // a scrolled view is moved to its place at once (the move waits on their
  // side until the file is in).
  if (at.x != 0 || at.y != 0) {
    auto move = MakeRecord<DrawPictureMoveRecord>(MSG_DRAW_PICTURE_MOVE, drawing_.LocalUserId());
    move.picture = p.number;
    move.x = at.x;
    move.y = at.y;
    auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&move), sizeof move);
    for (const GroupMember& m : pictures_.PictureMembers()) drawing_.Send(m, bytes);
  }
  p.shared = SharePicture(path, p.number, true, p.clock);
  if (placed) placed(p);
  return p;
}

int PictureSharing::SharePicture(const std::string& path, int32_t number, bool stretch, uint32_t clock) {
  std::vector<GroupMember> members = pictures_.PictureMembers();
  if (members.empty()) return 0;
  if (!pictures_.PreparePictureFile(path)) return 0;  // the user was told why
  int served = 0;
  for (const GroupMember& m : members) {
    if (pictures_.OfferPicture(m, number, stretch ? 1 : 0, clock)) {
      ++served;
    } else {
      AppLog().Write("共享图片无法发送: " + m.ip, 2);
      ui_.MessageBox(kPictureShareFailed, Buttons::Ok);
    }
  }
  return served;
}

void PictureSharing::OnPictureArrived(const std::string& path, uint32_t sender, int64_t number, uint8_t display,
                                      uint32_t clock, std::function<void()> decoded) {
  // A sender who is no fellow member gets no decode at all; one who stops
  // being one while his file is decoded is checked again before placing.
  std::optional<std::size_t> member = drawing_.SlotOf(sender);
  std::optional<std::size_t> slot = board_.SlotForAuthor(sender);
  if (!member || *member == 0 || !slot || *slot == 0 || !drawing_.AcceptsDrawingFrom(sender)) {
    if (decoded) decoded();
    return;
  }
  decoder_.Decode(path, [this, alive = std::weak_ptr<int>(alive_), path, sender, number, display, clock,
                         decoded = std::move(decoded)](DecodedImage image) {
    if (alive.expired()) return;
    if (decoded) decoded();
    PlaceArrived(std::move(image), path, sender, number, display, clock);
  });
}

void PictureSharing::PlaceArrived(DecodedImage decoded, const std::string& path, uint32_t sender,
                                  int64_t number, uint8_t display, uint32_t clock) {
  std::optional<std::size_t> member = drawing_.SlotOf(sender);
  if (!member || *member == 0 || !drawing_.AcceptsDrawingFrom(sender)) return;
  std::optional<std::size_t> slot = board_.SlotForAuthor(sender);
  if (!slot || *slot == 0) return;
  if (!decoded.ok()) {
    AppLog().Write("收到的图片无法解码: " + path + ": " + decoded.error, 2);
    return;
  }
  PlacedPicture p;
  p.number = static_cast<int32_t>(number);
  p.author = sender;
  p.slot = *slot;
  p.stretch = display != 0;
  p.width = decoded.image.Width();
  p.height = decoded.image.Height();
  p.path = path;
  // The board sync may have brought the picture with the member's slot
  // while its file was on the way (a late or slow transfer): placing it
  // again would give this copy one more shape than its author has, a
  // difference no later digest repairs.
  if (std::optional<CanvasPoint> there = board_.PictureAt(*slot, p.number)) {
    p.at = *there;
    if (placed) placed(p);
    return;
  }
  if (!board_.AddPicture(*slot, std::make_unique<RasterSurface>(std::move(decoded.image)), p.number, p.stretch,
                         {0, 0}, clock))
    return;
  // An early move may have put it elsewhere.
  const ShapeList& list = board_.Store().ShapesOf(*slot);
  if (!list.empty() && list.back()->kind == kKindPicture) {
    auto* pic = static_cast<const PictureShape*>(list.back().get());
    p.at = {pic->x, pic->y};
  }
  if (placed) placed(p);
}

}  // namespace quorlux
