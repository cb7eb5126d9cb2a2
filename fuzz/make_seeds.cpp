// Writes the small seed corpus of every fuzz target from valid records,
// images and texts: make_seeds OUTPUT_DIR creates OUTPUT_DIR/<target>/...

#include "canvas/board_document.h"
#include "canvas/shape_codec.h"
#include "drawing/image_codec.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_images.h"
#include "drawing/shape_patterned.h"
#include "drawing/shape_strokes.h"
#include "drawing/raster_surface.h"
#include "drawing/shape_text.h"
#include "fuzz/core_harness.h"
#include "wire/discovery_datagram.h"
#include "wire/file_chunk.h"
#include "wire/file_stream.h"
#include "wire/record_schema.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using namespace quorlux;

namespace {

using Bytes = std::vector<uint8_t>;

// Creates the folder before writing, so a seed function can be run in any order and still find its
// directory. The stream is binary, so bytes such as 0x0A or 0x0D reach the file unchanged.
void Write(const fs::path& dir, const std::string& name, const Bytes& b) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// One frame of the receive harness: source 0..3, kind 0 (record) or 5 (chunk).
void Frame(Bytes& out, int source, int kind, const Bytes& payload, bool fromCentral = false) {
  // The first byte packs the source into bits 0..1, the kind from bit 2 and the central flag into
  // bit 7. For example, source 1 with kind 5 gives 1 | 20 = 0x15. The length that follows is two
  // bytes, low byte first, so a payload must stay under 65536 bytes. A source above 3 would spill
  // into the kind bits.
  out.push_back(static_cast<uint8_t>(source | (kind << 2) | (fromCentral ? 0x80 : 0)));
  out.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
  out.push_back(static_cast<uint8_t>(payload.size() >> 8));
  out.insert(out.end(), payload.begin(), payload.end());
}

// Every builder below turns its records into bytes through the harness's own fuzz::Bytes, so seeds
// use the same layout the targets parse.
template <class R>
Bytes B(const R& r) { return fuzz::Bytes(r); }

// The sender field is set to the header's id, so the record names the same user as its header. The
// colour is fixed; only the tool, sub-type, width and start point vary.
DrawBeginRecord Begin(uint32_t id, int tool, int sub, int width, int x, int y) {
  auto r = MakeRecord<DrawBeginRecord>(MSG_DRAW_BEGIN, id);
  r.senderId = int32_t(id);
  r.tool = tool;
  r.subType = sub;
  r.width = width;
  r.colour = 0x0000FF;
  r.x = x;
  r.y = y;
  return r;
}

// Used for both MSG_DRAW_MOVE and MSG_DRAW_END; only the code and the position differ.
DrawPointRecord Point(MsgCode code, uint32_t id, int x, int y) {
  auto r = MakeRecord<DrawPointRecord>(code, id);
  r.senderId = int32_t(id);
  r.x = x;
  r.y = y;
  return r;
}

// Builds records whose only body field is the sender, such as clear, undo and redo.
DrawSenderRecord Sender(MsgCode code, uint32_t id) {
  auto r = MakeRecord<DrawSenderRecord>(code, id);
  r.senderId = int32_t(id);
  return r;
}

// A stroke of `tool`/`sub` by user 20 (source 0).
Bytes Stroke(int tool, int sub, int width) {
  Bytes out;
  Frame(out, 0, 0, B(Begin(20, tool, sub, width, 10, 10)));
  // Eight moves step x by 15 while y cycles through 17, 24 and 10. For example, i = 8 gives (130,
  // 24), just before the end at (140, 30).
  for (int i = 1; i <= 8; ++i) Frame(out, 0, 0, B(Point(MSG_DRAW_MOVE, 20, 10 + 15 * i, 10 + 7 * (i % 3))));
  Frame(out, 0, 0, B(Point(MSG_DRAW_END, 20, 140, 30)));
  return out;
}

void ReceiveSeeds(const fs::path& dir) {
  int n = 0;
  // The counter is captured by reference, so the seeds are numbered seed-0, seed-1 and so on in
  // call order. SchemaSeeds writes record-<code> into the same folder, so the two sets never
  // collide.
  auto put = [&](const Bytes& b) { Write(dir, "seed-" + std::to_string(n++), b); };
  put(Stroke(1, 0, 3));   // freehand
  put(Stroke(1, 1, 2));   // line
  put(Stroke(1, 2, 1));   // spray
  put(Stroke(1, 3, 2));   // arrow
  put(Stroke(1, 8, 1));   // railway
  put(Stroke(1, 15, 1));  // dotted stars
  put(Stroke(4, 1, 2));   // circle
  put(Stroke(6, 2, 1));   // eraser
  put(Stroke(5, 0, 1));   // fill
  {
    Bytes b;
    // Source 1 (user 30) clears, undoes and redoes, then stamps, all within one seed.
    Frame(b, 1, 0, B(Sender(MSG_DRAW_CLEAR, 30)));
    Frame(b, 1, 0, B(Sender(MSG_DRAW_UNDO, 30)));
    Frame(b, 1, 0, B(Sender(MSG_DRAW_REDO, 30)));
    auto st = MakeRecord<DrawStampRecord>(MSG_DRAW_STAMP, 30);
    st.senderId = 30;
    st.stamp = 2;
    st.x = 50;
    st.y = 60;
    Frame(b, 1, 0, B(st));
    put(b);
  }
  {
    TextRecord t;
    // Two text records from the same source, the first with a newline and mixed scripts, so the
    // target sees both line splitting and non-ASCII text.
    FillTextRecord(t, 20, 100, 0, 20, 30, "你好\nworld", 0x00FF00, "宋体", 14, 300, 200);
    Bytes b;
    Frame(b, 0, 0, B(t));
    TextRecord t2;
    FillTextRecord(t2, 20, 101, 100, 20, 30, "再见", 0x0000FF, "黑体", 24, 300, 200);
    Frame(b, 0, 0, B(t2));
    put(b);
  }
  {
    auto c = MakeRecord<ChatRecord>(MSG_CHAT, 30);
    c.senderId = 30;
    SetField(c.text, "大家好");
    Bytes b;
    Frame(b, 1, 0, B(c));
    auto ren = MakeRecord<RenameRecord>(MSG_RENAME, 40);
    ren.senderId = 40;
    SetField(ren.newName, "新名字");
    Frame(b, 2, 0, B(ren));
    // The announce and the logout come from source 2, after user 40's rename in the same seed.
    Frame(b, 2, 0, B(fuzz::Announce(50, "eve", "10.0.0.40", "QUORL大厅")));
    Frame(b, 2, 0, B(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 40)));
    put(b);
  }
  {
    Bytes b;
    // Each group code gets its own record with argB set to 1. Only MSG_GROUP_CREATE uses a
    // different name.
    for (MsgCode code : {MSG_GROUP_INVITE, MSG_GROUP_CREATE, MSG_GROUP_JOIN_REQUEST, MSG_GROUP_JOIN_ACCEPT,
                         MSG_GROUP_INVITE_ACCEPT, MSG_GROUP_DISSOLVE}) {
      auto g = MakeRecord<GroupRecord>(code, 40);
      SetField(g.groupName, code == MSG_GROUP_CREATE ? "H" : "G");
      g.h.argB = 1;
      Frame(b, 2, 0, B(g));
    }
    // Leave and kick come from source 0 and both name member 30.
    for (MsgCode code : {MSG_GROUP_LEAVE, MSG_GROUP_KICK}) {
      auto m = MakeRecord<MemberRecord>(code, 20);
      m.memberId = 30;
      Frame(b, 0, 0, B(m));
    }
    put(b);
  }
  {
    // Central notices; 142 holds its text's length plus one in the sender
    // field and its link after the text.
    auto notice = [](MsgCode code, uint32_t senderField, const std::string& tail) {
      // Each notice is the bare header record, then its tail, then a closing zero byte.
      Bytes r = B(MakeRecord<NoticeRecord>(code, senderField));
      r.insert(r.end(), tail.begin(), tail.end());
      r.push_back(0);
      return r;
    };
    // The text is converted to GBK before use. Its byte length, not its character count, drives
    // the link offset on the next lines.
    const std::string text = Utf8ToGbk("下课了");
    Bytes b;
    Frame(b, 0, 0, notice(MSG_NOTICE_TEXT, 0, text), true);
    // The sender field holds the text's length plus one. For the six GBK bytes of the text it
    // holds 7, which points just past the text's zero to the link. The lambda then ends the link
    // with a second zero.
    Frame(b, 0, 0, notice(MSG_NOTICE_LINK, uint32_t(text.size() + 1), text + '\0' + "http://10.0.0.2/"), true);
    Frame(b, 0, 0, notice(MSG_NOTICE_VIEW, 0, "\\\\10.0.0.2\\share"), true);
    put(b);
  }
}

// One well-formed record of every code the schema knows, each in a seed of
// its own, so that the fuzzer starts from every layout rather than having
// to find it: sizes from the schema, every sender field naming the user of
// the frame's source, every text field a short GBK text. Notices come from
// the central endpoint, the only source that may send them.
void SchemaSeeds(const fs::path& dir) {
  // Source 0 and user 20 match the receive seeds above, so a sender field agrees with the frame it
  // arrives in.
  constexpr int kSource = 0;
  constexpr uint32_t kSourceUser = 20;  // of fuzz::kSourceIps[kSource]
  const std::string text = Utf8ToGbk("你好");
  for (const RecordSchema& s : RecordSchemas()) {
    // The record starts zero-filled at the schema's minimum size, with the code stored low byte
    // first in bytes 0 and 1.
    Bytes r(s.minSize, 0);
    r[0] = static_cast<uint8_t>(s.code);
    r[1] = static_cast<uint8_t>(s.code >> 8);
    for (const FieldSchema& f : s.fields) {
      // Open-ended fields grow the record past minSize. Only text ones get content (the text and a
      // zero); the others add nothing.
      if (f.size == kToRecordEnd) {
        if (f.type == FieldType::Text) {
          r.insert(r.end(), text.begin(), text.end());
          r.push_back(0);
        }
      } else if (f.role == FieldRole::Sender) {
        // The user id is stored low byte first across the field's width. A 4-byte field gets 20,
        // 0, 0, 0, and widening to uint64 keeps each shift defined.
        for (uint32_t i = 0; i < f.size; ++i) r[f.offset + i] = static_cast<uint8_t>(uint64_t{kSourceUser} >> (8 * i));
      } else if (f.type == FieldType::Text) {
        // The text is cut to one byte less than the field, so the field's last byte keeps the zero
        // left from the zero-filled record.
        std::string_view cut = CutGbk(text, f.size - 1);
        std::copy(cut.begin(), cut.end(), r.begin() + f.offset);
      }
    }
    const bool notice = s.code == MSG_NOTICE_TEXT || s.code == MSG_NOTICE_LINK || s.code == MSG_NOTICE_VIEW;
    Bytes b;
    // Only the three notice codes are framed as coming from the central endpoint.
    Frame(b, kSource, 0, r, notice);
    // Files are named by code. Two schemas sharing a code would overwrite each other's seed.
    Write(dir, "record-" + std::to_string(s.code), b);
  }
}

// The name, ask flag and size are set from the arguments, and argA is always set to 7.
Bytes Offer(uint32_t id, const char* name, int ask, uint32_t size) {
  auto o = MakeRecord<FileOfferRecord>(MSG_FILE_OFFER, id);
  SetField(o.fileName, name);
  o.ask = ask;
  o.fileSize = size;
  o.h.argA = 7;
  return B(o);
}

// The offset and part total follow from the part index and file size. For example, Chunk(5, 0,
// "hello") has offset 0 and length 5.
Bytes Chunk(uint32_t fileSize, uint32_t part, const Bytes& data) {
  FileChunkHeader h{};
  std::memcpy(h.magic, kFileChunkMagic, 4);
  h.fileSize = fileSize;
  h.offset = part * kFileChunkBytes;
  h.partIndex = part;
  h.partTotal = FileChunkCount(fileSize);
  h.length = uint32_t(data.size());
  Bytes out = B(h);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

void FileSeeds(const fs::path& dir) {
  int n = 0;
  auto put = [&](const Bytes& b) { Write(dir, "seed-" + std::to_string(n++), b); };
  // The file target overwrites the code from the payload's first byte:
  // 0 offer, 1 reply, 2 cancel.
  auto coded = [](Bytes rec, uint8_t which) {
    // Only byte 0 is replaced, which the file target reads as the operation: 0, 1 or 2.
    rec[0] = which;
    return rec;
  };
  {
    Bytes b;
    // The offered size of 5 matches the single 5-byte chunk that follows, so the transfer can
    // complete.
    Frame(b, 0, 0, coded(Offer(20, "a.txt", 1, 5), 0));
    Frame(b, 0, 5, Chunk(5, 0, {'h', 'e', 'l', 'l', 'o'}));
    // A frame of kind 7 with an empty payload closes the first seed.
    Frame(b, 0, 7, {});
    put(b);
  }
  {
    Bytes b;
    Frame(b, 1, 0, coded(Offer(30, "pic.bmp", 0, 3), 0));
    Frame(b, 1, 5, Chunk(3, 0, {'B', 'M', 0}));
    put(b);
  }
  {
    Bytes b;
    Frame(b, 0, 0, coded(Offer(20, "b.bin", 1, 10), 0));
    auto reply = MakeRecord<HeaderOnlyRecord>(MSG_FILE_REPLY, 20);
    reply.h.argA = 1;
    // The reply carries argA = 1 and is recoded with 1; the cancel that follows is recoded with 2.
    Frame(b, 0, 0, coded(B(reply), 1));
    Frame(b, 0, 0, coded(B(MakeRecord<HeaderOnlyRecord>(MSG_FILE_CANCEL, 20)), 2));
    put(b);
  }
}

void ImageSeeds(const fs::path& root) {
  // A white 13 by 7 surface with a filled rectangle and one differently coloured pixel at (0, 0),
  // so every encoded image holds more than one colour.
  RasterSurface s(13, 7, 0x00FFFFFF);
  s.FillRect({2, 1, 9, 5}, 0x000080FF);
  s.SetPixel(0, 0, 0x00FF00FF);
  const std::pair<ImageFormat, const char*> formats[] = {
      {ImageFormat::kBmp, "bmp"}, {ImageFormat::kPng, "png"}, {ImageFormat::kJpeg, "jpeg"}, {ImageFormat::kGif, "gif"}};
  for (auto [format, name] : formats) {
    EncodedImage e = EncodeImage(s, format);
    // A format that fails to encode is reported on stderr and skipped; the other formats are still
    // written and the program still returns 0.
    if (e.bytes.empty()) {
      std::fprintf(stderr, "make_seeds: cannot encode %s: %s\n", name, e.error.c_str());
      continue;
    }
    // Each format gets its own target folder, such as image_png.
    Write(root / (std::string("image_") + name), "seed-0", e.bytes);
  }
}

void SmallSeeds(const fs::path& root) {
  auto ping = MakeDiscoveryDatagram(DiscoveryKind::Ping);
  auto pong = MakeDiscoveryDatagram(DiscoveryKind::Pong);
  // The ping and pong datagrams are written exactly as built.
  Write(root / "discovery", "ping", {ping.begin(), ping.end()});
  Write(root / "discovery", "pong", {pong.begin(), pong.end()});
  // Sealed traffic: pooled packets in order, repeated, reordered, flipped.
  Write(root / "seal", "ops", {'p', 0, 0, 'p', 1, 0, 'p', 1, 0, 'p', 9, 0, 'p', 4, 0, 'f', 5, 0, 'r', 3, 1, 2, 3});
  auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  // The first seed mixes CRLF and LF line endings and has a quoted value and a comment line. The
  // second has a line before any section, a section name with spaces and a long value.
  Write(root / "ini", "seed-0", text("[Login]\r\nname = \"张三\"\r\n; comment\r\n[Update]\nauto=1\n"));
  Write(root / "ini", "seed-1", text("stray line\n[ login ]\n NAME=abcdefghijklmnopqrstuvwxyz\n"));
  Write(root / "gbk", "seed-0", text(Utf8ToGbk("你好，世界 Quorlux(局域网版) 更新用户")));
  // Written as raw bytes rather than through Utf8ToGbk.
  Write(root / "gbk", "seed-1", Bytes{0x81, 0x40, 0xFE, 0xFE, 0x80, 0xFF, 0xA1});
}

// A whole small stream as a sender sends it (mode byte, hello, start, one
// chunk, digest), and update.ini files as quorl-sign writes them.
void StreamAndUpdateSeeds(const fs::path& root) {
  auto append = [](Bytes& out, const auto& v) {
    // Copies the object's bytes as they lie in memory, padding included, so each struct reaches
    // the file in the layout the target reads.
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  };
  // One chunk carries the whole 1000-byte file: partTotal 1, length 1000, and offset and part
  // index left at zero.
  const uint32_t size = 1000;
  FileStreamHello hello{};
  std::memcpy(hello.magic, kFileStreamHelloMagic, 4);
  hello.version = kFileStreamVersion;
  hello.senderPort = 55666;
  hello.fileSize = size;
  FileStreamStart start{};
  std::memcpy(start.magic, kFileStreamStartMagic, 4);
  FileChunkHeader h{};
  std::memcpy(h.magic, kFileChunkMagic, 4);
  h.fileSize = size;
  h.partTotal = 1;
  h.length = size;
  FileStreamDigest digest{};
  std::memcpy(digest.magic, kFileStreamDigestMagic, 4);
  // Each mode byte gives one seed named after its value: seed-0, seed-1 and seed-15.
  for (uint8_t mode : {0x00, 0x01, 0x0F}) {
    Bytes s{mode};
    append(s, hello);
    append(s, start);
    append(s, h);
    // The chunk's content is 1000 'd' bytes, matching h.length.
    s.insert(s.end(), size, 'd');
    append(s, digest);
    Write(root / "file_stream", "seed-" + std::to_string(mode), s);
  }
  {
    // A 5 MiB file's multicast start, its object's info and every report.
    const uint32_t big = 5u << 20;
    Bytes m;
    // The file size is written first as a raw 32-bit value: 5 << 20 = 5242880.
    append(m, big);
    FileStreamMulticast group{};
    std::memcpy(group.magic, kFileStreamMulticastMagic, 4);
    const uint8_t address[4] = {239, 255, 81, 66};
    std::memcpy(group.group, address, 4);
    group.port = 55667;
    group.transferId = 1;
    append(m, group);
    MulticastObjectInfo info{};
    std::memcpy(info.magic, kMulticastObjectMagic, 4);
    info.transferId = 1;
    info.fileSize = big;
    append(m, info);
    append(m, MakeStreamReport(StreamReport::Joined, 0));
    // Progress is reported at one and two chunks, then done at the full size, then a unicast
    // report.
    append(m, MakeStreamReport(StreamReport::Progress, kFileChunkBytes));
    append(m, MakeStreamReport(StreamReport::Progress, 2 * kFileChunkBytes));
    append(m, MakeStreamReport(StreamReport::Done, big));
    append(m, MakeStreamReport(StreamReport::Unicast, 0));
    Write(root / "multicast_control", "seed-0", m);
  }
  auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  // Version 101, with a 64-character sha256 field and a 128-character signature field.
  const std::string ini = "[finchet]\r\nversion=101\r\npackage=quorlux_0.2.0_amd64.deb\r\nsha256=" +
                          std::string(64, 'a') + "\r\nsignature=" + std::string(128, 'b') + "\r\n";
  // The leading byte is the update target's first byte: 1 sets bit 0 so the harness signs the
  // fields itself, and 0 leaves the file's own signature.
  Bytes signedHere = text(std::string(1, '\x01') + ini), asServed = text(std::string(1, '\0') + ini);
  Write(root / "update_ini", "seed-0", signedHere);
  Write(root / "update_ini", "seed-1", asServed);
}

// Board-sync streams (fuzz_board_sync.cpp): control byte, u16 slot count,
// then slots of every shape kind, one image sent once and referenced.
void BoardSyncSeeds(const fs::path& dir) {
  // One 3 by 2 image is shared by both stamps and the picture, so the encoder can send it once and
  // reference it afterwards.
  auto image = std::make_shared<const RasterSurface>(3, 2, 0x00FF0000);
  auto slotOf = [&](uint32_t author) {
    ShapeList shapes;
    shapes.push_back(std::make_unique<LineShape>(1, 2, 30, 40, 0, 0x00FF00, 3, 0));
    auto hand = std::make_unique<FreehandStroke>(0, 0x0000FF, 2, 0);
    hand->points = {{1, 1}, {5, 9}, {-3, 4}};
    shapes.push_back(std::move(hand));
    auto spray = std::make_unique<SprayStroke>(0, 0x123456, 4, 0);
    spray->points = {{7, 7}};
    shapes.push_back(std::move(spray));
    auto eraser = std::make_unique<EraserStroke>(0, 0, 2, 1, 0);
    eraser->points = {{2, 2}, {3, 3}};
    shapes.push_back(std::move(eraser));
    // MakePatternedShape can return null, so the patterned shape is added only when one is made.
    if (auto pattern = MakePatternedShape(5, 0)) {
      pattern->points = {{0, 0}, {10, 10}};
      shapes.push_back(std::move(pattern));
    }
    shapes.push_back(std::make_unique<FloodFillShape>(4, 4, 0, 0x00AA00));
    shapes.push_back(std::make_unique<StampShape>(0, 5, 5, image));
    shapes.push_back(std::make_unique<StampShape>(0, 9, 9, image));
    auto picture = std::make_unique<PictureShape>(0, image, false, 1, 1);
    picture->pictureId = 3;
    shapes.push_back(std::move(picture));
    shapes.push_back(std::make_unique<ClearMarker>(0));
    // Order keys run from 1 to the shape count under the given author, so the three slots built
    // below differ only in their author.
    for (std::size_t i = 0; i < shapes.size(); ++i) shapes[i]->order = MakeOrderKey(uint32_t(i + 1), author);
    return shapes;
  };
  int n = 0;
  // Bit 1 of the control byte adds two more slots: 0 and 1 give a count of 1, while 2 and 0xFE
  // give 3.
  for (uint8_t control : {0, 1, 2, 0xFE}) {
    SlotEncoder e;
    ShapeList a = slotOf(101), b = slotOf(100), c = slotOf(999);
    e.Encode(101, a, 1);
    uint16_t count = 1;
    if (control & 2) {
      e.Encode(100, b, 0);
      e.Encode(999, c, 2);
      count = 3;
    }
    // The control byte, then the slot count as two bytes low first, then the encoder's bytes.
    Bytes out{control, uint8_t(count), uint8_t(count >> 8)};
    out.insert(out.end(), e.Bytes().begin(), e.Bytes().end());
    Write(dir, "seed-" + std::to_string(n++), out);
  }
}

// Board documents (fuzz_board_document.cpp): one page, and three pages
// sharing a picture.
void BoardDocumentSeeds(const fs::path& dir) {
  // One 5 by 4 image is shared by the picture in list a and the stamp in list b, across pages.
  auto image = std::make_shared<const RasterSurface>(5, 4, 0x0000FF00);
  ShapeList a, b;
  a.push_back(std::make_unique<LineShape>(1, 2, 30, 40, 0, 0x00FF00, 3, 0));
  auto picture = std::make_unique<PictureShape>(0, image, false, 1, 1);
  picture->pictureId = 2;
  a.push_back(std::move(picture));
  b.push_back(std::make_unique<StampShape>(0, 5, 5, image));
  // List a's keys use author 7 and list b's key uses author 9, matching the ids the pages pair
  // them with.
  for (std::size_t i = 0; i < a.size(); ++i) a[i]->order = MakeOrderKey(uint32_t(i + 1), 7);
  b[0]->order = MakeOrderKey(1, 9);
  std::vector<PageView> one{{640, 480, {{7, &a, 1}}}};
  Write(dir, "seed-0", EncodeBoardDocument(one, 0));
  // The first page holds both lists, the second is an empty 800 by 600 page, and the third holds
  // list b again.
  std::vector<PageView> three{{640, 480, {{7, &a, 0}, {9, &b, 0}}}, {800, 600, {}}, {640, 480, {{9, &b, 1}}}};
  Write(dir, "seed-1", EncodeBoardDocument(three, 2));
}

}  // namespace

namespace quorlux::seeds {
// Defined in seeds_media.cpp.
void MediaSeeds(const fs::path& root);
}

int main(int argc, char** argv) {
  // Any argument count other than one output directory prints the usage and exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTPUT_DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  ReceiveSeeds(root / "receive");
  // Shares the receive folder with ReceiveSeeds; the seed-N and record-N names keep the two sets
  // apart.
  SchemaSeeds(root / "receive");
  FileSeeds(root / "file_transfer");
  // These functions take the root and make their own per-target subfolders.
  ImageSeeds(root);
  SmallSeeds(root);
  seeds::MediaSeeds(root);  // voice, wav, skin (seeds_media.cpp)
  StreamAndUpdateSeeds(root);
  BoardSyncSeeds(root / "board_sync");
  BoardDocumentSeeds(root / "board_document");
  return 0;
}
