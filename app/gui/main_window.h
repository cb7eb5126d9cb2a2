#pragma once
// MainWindow: the main window. A frameless, rounded window that paints its
// own frame from the sprite atlas and carries the tool column, the command
// bar, the option panel of the current tool, the canvas with its scroll
// bars, the chat bar with the volume controls, the chat bubble and the tray
// icon. It routes keys (Ctrl shortcuts on release, tool letters while the
// chat input lacks focus, Enter, Escape) and runs the closing sequence.
// GUI thread only.

#include "app/gui/app_services.h"
#include "app/gui/main_layout.h"
#include "app/gui/picture_saver.h"
#include "canvas/board_autosave.h"
#include "app/gui/screen_capture.h"
#include "canvas/picture_decoder.h"
#include "canvas/picture_sharing.h"
#include "canvas/gui/canvas_widget.h"
#include "canvas/gui/option_panels.h"
#include "chat/chat_service.h"
#include "chat/gui/speech_bubble.h"
#include "ui/bitmap_slider.h"
#include "ui/sprite_button.h"
#include "ui/transparent_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace quorlux {

class ChatRecordWindow;
class UpdateRunner;

inline constexpr const char* kMainTitle = "Quorlux(局域网版)";
inline constexpr const char* kSaveQuestion = "图像已修改,是否保存?";

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow(AppServices& services, UiPort& ui, QWidget* parent = nullptr);
  ~MainWindow() override;

  // ---- commands ----
  void SelectTool(int tool);  // as the tool buttons do (the pen button cycles styles)
  void OnSendChat(bool fromEnter);
  // Ctrl+S: the board as a document (.qlx) or a picture, by the file
  // chosen; the first save asks where. Ctrl+Shift+S (`saveAs`) always asks.
  bool SavePicture(bool saveAs = false);
  // Opens a board document; false (and a message) when it cannot be read.
  bool OpenBoard(const QString& path);
  // The board's pages as a PDF, one PDF page per board page.
  bool ExportPdf(const QString& path);
  // Whether anything changed since the last save (or the start).
  bool ChangedSinceSave() const;
  QWidget* PageStrip() const { return pageStrip_; }
  BoardAutosave* Autosave() { return autosave_.get(); }
  // "打开": asks for a picture file and puts it on the board for the group.
  void OpenPicture();
  // Ctrl+V and a finished capture: the clipboard's picture goes on the board.
  void PasteClipboardPicture();
  // "抓屏": the window minimises and the capture helper runs; its picture is
  // pasted, a helper that fails shows "抓屏错误".
  void CaptureScreen();
  void ClearCanvas();
  void ToggleMaximize();
  // Un-minimises, raises and activates the window; also undoes a minimise
  // the window manager carries out shortly after (one asked for just before
  // a capture that failed at once).
  void BringBack();
  // Projector mode (F11): full screen, and a wider pen and larger text
  // while they are still at their defaults; F11 again returns.
  void ToggleProjectorMode();
  bool ProjectorMode() const { return projector_; }
  // The caption's menu (right click on the title bar, Alt+Space): restore,
  // minimise, maximise, close and the About box.
  QMenu* BuildCaptionMenu();
  // Room kept free at the right of the board for the docked roster panel
  // (0: none), so the panel never covers the drawing.
  void SetRosterRoom(int width);
  // The hint shown under the chat input when the last line reached nobody
  // (empty after a line that went out).
  const QString& ChatHint() const { return chatHint_; }
  QWidget* ChatHintLabel() const;
  void ShowAbout();
  void ShowHelp();
  // "官方网站": the web address of the settings, else the help page.
  void ShowWebSite();
  void ShowChatRecord();
  void ToggleMute();
  // Status text in the lower left of the frame (set while waiting for a reply).
  void SetStatusText(const QString& text);
  // The notice area: the roster's newest notices (newest first), each on its
  // own line, replace the status text.
  void SetNotices(const std::vector<std::string>& newestFirst);
  const QString& StatusText() const { return status_; }
  // "传文件": the button stays greyed until the program runs on the network
  // and hands in what offers a file to the ticked users.
  void SetSendFile(std::function<void()> sendFile);
  // Runs when the closing sequence has finished (the program then ends).
  void SetOnClosed(std::function<void()> f) { onClosed_ = std::move(f); }

  // ---- parts, for the wiring and for tests ----
  Whiteboard& Canvas() { return canvasWidget_->Canvas(); }
  ChatService& Chat() { return *chat_; }
  CanvasWidget* CanvasView() { return canvasWidget_; }
  QLineEdit* ChatInput() { return chatInput_; }
  SpriteButton* Button(int id) const;
  SpriteButton* ToolButton(int tool) const;
  OptionPanel* Panel(int tool) const;
  OptionPanel* VisiblePanel() const;
  PenPanel* PenOptions() const { return pen_; }
  ShapePanel* ShapeOptions() const { return shape_; }
  PaintBucket* FillOptions() const { return fill_; }
  TextPanel* TextOptions() const { return text_; }
  BitmapSlider* VolumeSlider() const { return volume_; }
  SpeechBubble* Bubble() const { return bubble_; }
  PictureSaver& Saver() { return saver_; }
  SharedToolSettings& Shared() { return shared_; }
  PictureSharing& Pictures() { return *pictures_; }
  ScreenCapture& Capture() { return *capture_; }
  // The open dialog of "打开" (tests replace it); an empty path cancels.
  void SetPictureChooser(std::function<QString()> chooser) { pictureChooser_ = std::move(chooser); }
  // The "导出PDF" dialog (tests replace it); an empty path cancels.
  void SetPdfChooser(std::function<QString()> chooser) { pdfChooser_ = std::move(chooser); }
  bool ToolShortcutsEnabled() const { return toolShortcuts_; }
  bool TrayIconAdded() const { return trayAdded_; }
  bool IsMaximized() const { return maximized_; }
  bool Closed() const { return closed_; }
  // The overflow menu as it would open now.
  QMenu* BuildOverflowMenu();
  void SetColourChooser(ColourChooser c);
  QMenu* TrayMenu() const { return trayMenu_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void changeEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildChildren();
  void BuildTray();
  // Pages, documents, autosave (board_files.cpp).
  void BuildPageStrip();
  void UpdatePageStrip();
  void PlacePageStrip();
  void StartAutosave();
  void ExportPdfAsked();
  void StartUpdateCheck();
  void ApplyLayout();
  void OnCommand(int id);
  bool RouteKey(QObject* target, QKeyEvent* e);
  bool InGrip(QPoint local) const;
  void ShowPanelFor(int tool);
  void OpenLink(const QString& url);
  bool Pinned() const { return maximized_ || projector_; }

  AppServices& services_;
  UiPort& ui_;
  std::unique_ptr<ChatService> chat_;
  CanvasWidget* canvasWidget_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QLineEdit* chatInput_ = nullptr;
  BitmapSlider* volume_ = nullptr;
  SpriteButton* overflow_ = nullptr;
  QTextBrowser* advert_ = nullptr;
  SpeechBubble* bubble_ = nullptr;
  ChatRecordWindow* chatRecordWindow_ = nullptr;
  std::map<int, SpriteButton*> buttons_;      // by command id
  std::map<int, SpriteButton*> toolButtons_;  // by tool
  std::map<int, OptionPanel*> panels_;      // by tool
  std::vector<TransparentLabel*> toolLabels_;
  PenPanel* pen_ = nullptr;
  ShapePanel* shape_ = nullptr;
  PaintBucket* fill_ = nullptr;
  TextPanel* text_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  SharedToolSettings shared_;
  PictureSaver saver_;
  // Received pictures are decoded off the app thread; declared before the
  // sharing that uses it so that it goes last.
  ThreadedPictureDecoder pictureDecoder_;
  QSocketNotifier* pictureNotifier_ = nullptr;
  std::unique_ptr<PictureSharing> pictures_;
  ScreenCapture* capture_ = nullptr;
  std::function<QString()> pictureChooser_;
  std::function<QString()> pdfChooser_;
  QWidget* pageStrip_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  uint64_t savedFingerprint_ = 0;
  bool restoredBoard_ = false;  // the board came back from autosave at start
  std::unique_ptr<BoardAutosave> autosave_;
  QTimer* autosaveTimer_ = nullptr;
  QString status_;
  std::function<void()> onClosed_;
  std::function<void()> sendFile_;
  std::unique_ptr<UpdateRunner> updates_;

  QString chatHint_;
  TransparentLabel* chatHintLabel_ = nullptr;
  QTimer* chatHintTimer_ = nullptr;
  bool chatKeptKey_ = false;  // the chat line took the last Ctrl+Z / Ctrl+Y press
  int rosterRoom_ = 0;
  bool projector_ = false;
  bool projectorPen_ = false;  // the projector mode widened the pen
  QRect projectorRestore_;
  qint64 bringBackUntil_ = 0;  // ms since the epoch
  bool layoutReady_ = false;
  bool maximized_ = false;
  QRect restoreRect_;
  QPoint dragAnchor_{-1, -1};
  bool gripArmed_ = false;
  bool toggling_ = false;
  bool toolShortcuts_ = true;
  bool trayAdded_ = false;
  bool closed_ = false;
};

inline constexpr const char* kCaptureError = "抓屏错误";

}  // namespace quorlux
