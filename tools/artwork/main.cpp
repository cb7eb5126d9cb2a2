// quorl-artwork: draws every picture Quorlux ships (sprite atlas, splash,
// slider, tree state images, stamps, roster icons, cursors, application
// icon) and writes them below a resources folder.
//
//   quorl-artwork <resources-dir>            write everything
//   quorl-artwork --verify <resources-dir>   check that every file exists with its size
//   quorl-artwork --mockup <file.png> [W H]  main window assembled from the atlas
//   quorl-artwork --about-mockup <file.png>  About box framed with its skin
//   quorl-artwork --map                      atlas map as a Markdown table
//   quorl-artwork --zoom <in> <x> <y> <w> <h> <scale> <out>   enlarged crop, for review
//
// Runs without a display (QT_QPA_PLATFORM=offscreen); output depends only on
// this code, Qt and the installed WenQuanYi Zen Hei font.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QBuffer>
#include <QImageReader>
#include <QTextStream>
#include <cstdio>
#include <functional>

#include "tools/artwork/app_icon.h"
#include "tools/artwork/atlas.h"
#include "tools/artwork/bitmaps.h"
#include "tools/artwork/skin.h"
#include "tools/artwork/stamps.h"

namespace quorlux::art {
namespace {

// Each size yields one PNG under icons/hicolor/<size>x<size>/apps.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// One file of the output: its path below the resources folder, the picture
// size a reader must find (0 x 0 for text files) and how to produce it.
struct Output {
  QString path;
  int width = 0, height = 0;
  // Bytes are produced only when this is called. Write calls it, while Verify only reads the path
  // and the expected size.
  std::function<QByteArray()> bytes;
};

// The picture is encoded in memory. If saving fails the array stays empty, and Write treats that
// as a failure.
QByteArray Encode(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return data;
}

// Icon=quorlux matches the file name the icons are written under, and Exec names the program.
QString DesktopEntry() {
  return QStringLiteral(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=Quorlux\n"
      "GenericName=Classroom Whiteboard\n"
      "GenericName[zh_CN]=局域网协同画板\n"
      "Comment=Draw, chat and talk together on the classroom network\n"
      "Comment[zh_CN]=在局域网上一起画图、聊天、语音和传文件\n"
      "Exec=quorlux\n"
      "Icon=quorlux\n"
      "Terminal=false\n"
      "Categories=Education;Graphics;Network;\n"
      "Keywords=whiteboard;classroom;drawing;chat;LAN;\n"
      "StartupNotify=true\n");
}

// Writes one tab-separated line for each cursor: file, hot spot x and y, role. A header line
// starting with # comes first.
QString CursorTable(const std::vector<CursorImage>& cursors) {
  QString text = QStringLiteral("# file\thot_x\thot_y\trole\n");
  for (const CursorImage& c : cursors)
    text += QStringLiteral("%1\t%2\t%3\t%4\n").arg(c.file).arg(c.hotX).arg(c.hotY).arg(c.role);
  return text;
}

// Builds the full list of output files, in writing order. Stamps and the atlas are drawn inside
// their bytes callbacks, but roster icons, cursors and the About skin are drawn right here while
// the list is built, so Verify draws them too.
std::vector<Output> Outputs() {
  std::vector<Output> out;
  // The draw function is captured by value, so each entry can be encoded later, after this
  // lambda's scope has ended.
  auto png = [&](const QString& path, std::function<QImage()> draw, int w, int h) {
    out.push_back({path, w, h, [draw] { return Encode(draw(), "PNG"); }});
  };
  auto bmp = [&](const QString& path, std::function<QImage()> draw, int w, int h) {
    out.push_back({path, w, h, [draw] { return Encode(draw(), "BMP"); }});
  };
  png("bitmaps/201_sprite.png", BuildAtlas, kAtlasSize, kAtlasSize);
  png("bitmaps/103_splash.png", DrawSplash, kSplashWidth, kSplashHeight);
  png("bitmaps/202_slider_channel.png", DrawSliderChannel, kChannelWidth, kChannelHeight);
  png("bitmaps/203_slider_thumb.png", DrawSliderThumb, kThumbWidth, kThumbHeight);
  png("bitmaps/138_state_images.png", DrawStateImages, kStateImageSize * kStateImageCount, kStateImageSize);
  // Each stamp is drawn again from its number inside its callback, so nothing is held in memory
  // until the file is written.
  for (const StampInfo& s : Stamps())
    bmp(QStringLiteral("stamp/%1.bmp").arg(s.number), [n = s.number] { return DrawStamp(n); }, kStampSize,
        kStampSize);
  for (const RosterIcon& icon : DrawRosterIcons())
    bmp("finchetico/" + icon.file, [img = icon.image] { return img; }, kRosterIconSize, kRosterIconSize);
  // The cursors are drawn once, and that one list feeds both the image files and cursors.txt, so
  // the table's hot spots match the files.
  const std::vector<CursorImage> cursors = DrawCursors();
  for (const CursorImage& c : cursors) {
    const QString path = "res/" + c.file;
    // Cursors whose file ends in .cur are packed by EncodeCur with their hot spot; all others are
    // saved as PNG, which has no place for one.
    if (c.file.endsWith(".cur"))
      out.push_back({path, c.image.width(), c.image.height(), [c] { return EncodeCur(c.image, c.hotX, c.hotY); }});
    else
      png(path, [img = c.image] { return img; }, c.image.width(), c.image.height());
  }
  // Size 0 x 0 marks a text file, which Verify checks only for being present and non-empty.
  out.push_back({"res/cursors.txt", 0, 0, [cursors] { return CursorTable(cursors).toUtf8(); }});
  for (int size : kIconSizes)
    png(QStringLiteral("icons/hicolor/%1x%1/apps/quorlux.png").arg(size), [size] { return DrawAppIcon(size); },
        size, size);
  out.push_back({"icons/hicolor/scalable/apps/quorlux.svg", 0, 0, [] { return LogoSvg().toUtf8(); }});
  out.push_back({"quorlux.desktop", 0, 0, [] { return DesktopEntry().toUtf8(); }});
  for (const SkinFile& f : BuildAboutSkin()) {
    const QString path = "UserSkin/GoldenAutumn/AboutDlg/" + f.name;
    // Skin entries without an image are text files written as Latin-1; the others are BMP
    // pictures.
    if (f.image.isNull())
      out.push_back({path, 0, 0, [text = f.text] { return text.toLatin1(); }});
    else
      bmp(path, [img = f.image] { return img; }, f.image.width(), f.image.height());
  }
  return out;
}

// Stops at the first file that fails and returns 1. On success it prints each relative path and
// returns 0.
int Write(const QString& root) {
  for (const Output& o : Outputs()) {
    const QString path = QDir(root).filePath(o.path);
    // Parent folders such as icons/hicolor/16x16/apps are created before each file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray data = o.bytes();
    // Empty data, a failed open and a short write are all reported the same way.
    if (data.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
      std::fprintf(stderr, "quorl-artwork: cannot write %s\n", qPrintable(path));
      return 1;
    }
    std::printf("%s\n", qPrintable(o.path));
  }
  return 0;
}

// Bits per pixel from a BMP file's information header (offset 28), or -1.
int BmpBitsPerPixel(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray head = file.read(30);
  if (head.size() < 30 || !head.startsWith("BM")) return -1;
  // The value is read little-endian from the two bytes at offset 28; for example 0x18 0x00 gives
  // 24.
  return quint8(head[28]) | (quint8(head[29]) << 8);
}

// Checks every expected file and counts all problems instead of stopping at the first. Each
// problem is printed to stderr, and the result is 1 if any was found.
int Verify(const QString& root) {
  int failures = 0;
  for (const Output& o : Outputs()) {
    const QString path = QDir(root).filePath(o.path);
    const QFileInfo info(path);
    QString problem;
    // Text files (width 0) stop after this check; pictures are also decoded.
    if (!info.isFile() || info.size() == 0) {
      problem = "missing or empty";
    } else if (o.width > 0) {
      QImageReader reader(path);
      // The reader is given the cursor format by name, so it does not rely on guessing from the
      // file.
      if (o.path.endsWith(".cur")) reader.setFormat("cur");
      const QImage image = reader.read();
      if (image.isNull())
        problem = "unreadable: " + reader.errorString();
      else if (image.width() != o.width || image.height() != o.height)
        problem = QStringLiteral("is %1 x %2, expected %3 x %4")
                      .arg(image.width()).arg(image.height()).arg(o.width).arg(o.height);
      else if ((o.path.endsWith(".bmp") || o.path.contains("201_sprite")) && image.hasAlphaChannel())
        problem = "must be opaque";
      else if (o.path.endsWith(".bmp") && BmpBitsPerPixel(path) != 24)
        problem = "BMP must have 24 bits per pixel";
    }
    if (!problem.isEmpty()) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(o.path), qPrintable(problem));
      ++failures;
    }
  }
  std::printf("%d problem(s) in %s\n", failures, qPrintable(root));
  return failures == 0 ? 0 : 1;
}

// Prints the atlas as a Markdown table, one row for each piece in AtlasPieces order. Keyed pieces
// get "(magenta key)" after their cell count, and the position column reads fixed or free.
void PrintMap() {
  QTextStream s(stdout);
  s << "| Piece | x | y | cell w × h | cells | position | use |\n|---|---|---|---|---|---|---|\n";
  for (const AtlasPiece& p : AtlasPieces())
    s << "| `" << p.name << "` | " << p.cell.x() << " | " << p.cell.y() << " | " << p.cell.width() << " × "
      << p.cell.height() << " | " << p.cells << (p.keyed ? " (magenta key)" : "") << " | "
      << (p.assigned ? "fixed" : "free") << " | " << p.use << " |\n";
}

}  // namespace
}  // namespace quorlux::art

int main(int argc, char** argv) {
  using namespace quorlux::art;
  QGuiApplication app(argc, argv);  // fonts need a GUI application
  // mid(1) drops the program name, so args holds only the user's arguments.
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 1 && args[0] == "--map") {
    PrintMap();
    return 0;
  }
  if (args.size() == 2 && args[0] == "--verify") return Verify(args[1]);
  if ((args.size() == 2 || args.size() == 4) && args[0] == "--mockup") {
    // Without a size the mockup is 1024 x 768.
    const int w = args.size() == 4 ? args[2].toInt() : 1024, h = args.size() == 4 ? args[3].toInt() : 768;
    return BuildMockup(BuildAtlas(), DrawSplash(), DrawSliderChannel(), DrawSliderThumb(), w, h).save(args[1]) ? 0 : 1;
  }
  if (args.size() == 2 && args[0] == "--about-mockup") return BuildAboutMockup(360, 220).save(args[1]) ? 0 : 1;
  if (args.size() == 8 && args[0] == "--zoom") {
    const QImage in(args[1]);
    const QRect r(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
    const int k = args[6].toInt();
    // scaled() is left at its defaults, so each source pixel becomes a k x k block with no
    // smoothing, and the aspect ratio follows the crop.
    return in.copy(r).scaled(r.width() * k, r.height() * k).save(args[7]) ? 0 : 1;
  }
  // Any other single argument starting with -- is not a folder and falls through to the usage
  // text.
  if (args.size() == 1 && !args[0].startsWith("--")) return Write(args[0]);
  std::fprintf(stderr,
               "usage: quorl-artwork <resources-dir>\n"
               "       quorl-artwork --verify <resources-dir>\n"
               "       quorl-artwork --mockup <file.png> [width height]\n"
               "       quorl-artwork --about-mockup <file.png>\n"
               "       quorl-artwork --map\n");
  // Exit code 2 marks bad usage, apart from 1 for a failed write, check or save.
  return 2;
}
