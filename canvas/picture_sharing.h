#pragma once
// PictureSharing: pictures entering the whiteboard and travelling to the
// group. An opened file or a pasted picture becomes a picture of the local
// user's slot and its file is sent, without asking, to every fellow member
// of the local user's group (not to the lobby), whatever the group's kind,
// the leader or the running flag; a received picture file is decoded and
// placed in its sender's slot. The windows (or the headless peer) choose
// the file and read the clipboard; everything else happens here.
//
// App thread only, like the canvas and the file transfer it joins. Received
// files are decoded by a PictureDecoder (picture_decoder.h), which may do it
// on a worker thread and hand the image back later on the app thread.

#include "base/ui_port.h"
#include "canvas/drawing_link.h"
#include "canvas/picture_decoder.h"
#include "canvas/picture_link.h"
#include "canvas/whiteboard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorlux {

inline constexpr const char* kPictureTooLargeQuestion = "图片尺寸过大，是否要以实际尺寸显示该图片！";
inline constexpr const char* kPictureOverShareLimit =
    "您选择的文件容量超过3M，请以文件传输的形式发送给其他用户！";
inline constexpr const char* kPictureShareFailed = "传输文件失败";
// Followed by the file's path, a line break and the decoder's reason.
inline constexpr const char* kPictureUnreadable = "无法打开图片：";
// The second line of that message: why, in words for the user (the log
// keeps the decoder's own text). `fileRead`: the file's bytes were read.
std::string PictureErrorText(const DecodedImage& decoded, bool fileRead);
inline constexpr const char* kPasteFolder = "bmp";
// An opened picture is shared only while its device bitmap (bitmap_depth.h)
// holds at most this many bytes.
inline constexpr uint64_t kPictureShareLimitBytes = 3u * 1024 * 1024;
// Picture numbers count from here, opened and pasted pictures alike.
inline constexpr int32_t kPictureCounterStart = 10000;

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "bmp/" + year, month, day, hour, minute and second without leading zeros
// + ".bmp": 14:05:09 on 2 March 2024 is "bmp/2024321459.bmp".
std::string PastedPictureName(const LocalTime& t);

// A picture that was put on the board.
struct PlacedPicture {
  int32_t number = 0;
  uint32_t author = 0;     // the local user for own pictures
  std::size_t slot = 0;
  bool stretch = false;
  CanvasPoint at;          // document position
  int32_t width = 0, height = 0;
  std::string path;        // the file that travels (or arrived)
  uint32_t clock = 0;      // the key's clock on the board
  int shared = 0;          // own pictures: members the file went to
};

class PictureSharing {
 public:
  // `decoder` (which outlives this object) decodes received files; none:
  // they are decoded at once on the app thread.
  PictureSharing(Whiteboard& board, DrawingLink& drawing, PictureLink& pictures, UiPort& ui,
                 PictureDecoder* decoder = nullptr);
  PictureSharing(const PictureSharing&) = delete;
  PictureSharing& operator=(const PictureSharing&) = delete;

  // "打开": `path` was chosen in the open dialog. Decodes it (a file that
  // does not decode is refused with a message and nothing is placed),
  // asks whether a picture larger than the document keeps its size (No:
  // stretched), places it at (0, 0) with the next number and shares the
  // file when its device bitmap is within kPictureShareLimitBytes.
  std::optional<PlacedPicture> OpenPicture(const std::string& path);

  // Ctrl+V and a finished screen capture: `image` (the clipboard's) is
  // written to PastedPictureName(now) at the screen's depth, placed fitted
  // at the view's top-left corner with the next number and shared without
  // a size limit. None when nothing could be placed.
  std::optional<PlacedPicture> PastePicture(const RasterSurface& image, const LocalTime& now, int screenDepth);

  // A picture file from a fellow member is complete (the file transfer's
  // hook). Once the decoder has it, it is placed at (0, 0) in the sender's
  // slot with his number, display flag and clock, provided the sender is
  // still a fellow member; a file that does not decode is dropped (logged).
  // Pictures are placed in the order they arrived. `decoded` runs on the
  // app thread just before the picture is placed or dropped (at once for a
  // sender who is no fellow member).
  void OnPictureArrived(const std::string& path, uint32_t sender, int64_t number, uint8_t display,
                        uint32_t clock, std::function<void()> decoded = {});

  // Sends `path` as picture `number` to every fellow member; "传输文件失败"
  // for each member it cannot be sent to. Returns how many it went to.
  int SharePicture(const std::string& path, int32_t number, bool stretch, uint32_t clock);

  // The number the last picture got (kPictureCounterStart before any).
  int32_t LastNumber() const { return counter_; }

  // Every picture put on the board, own or received (the headless peer's
  // events, tests).
  std::function<void(const PlacedPicture&)> placed;

 private:
  PlacedPicture Place(std::unique_ptr<RasterSurface> image, bool stretch, CanvasPoint at, std::string path);
  void PlaceArrived(DecodedImage decoded, const std::string& path, uint32_t sender, int64_t number,
                    uint8_t display, uint32_t clock);
  Whiteboard& board_;
  DrawingLink& drawing_;
  PictureLink& pictures_;
  UiPort& ui_;
  int32_t counter_ = kPictureCounterStart;
  InlinePictureDecoder inline_;
  PictureDecoder& decoder_;
  // Decodes that finish after this object is gone find it expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quorlux
