#pragma once
// The user interface ports (UiPort, LobbyUi, FilesUi) with Qt windows.
// Tests replace the answers through SetScript (each question pops the next
// scripted answer and is recorded) and the file dialogs' answers through
// ScriptPaths.

#include "files/files_ui.h"
#include "lobby/lobby_ui.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorlux {

class MainWindow;
class RosterPanel;
class TransferProgressDialog;
class FileTransfer;

class QtUiPort final : public LobbyUi, public FilesUi {
 public:
  explicit QtUiPort(QWidget* parent = nullptr);
  ~QtUiPort() override;
  void SetParent(QWidget* parent) { parent_ = parent; }

  Answer MessageBox(std::string_view text, Buttons buttons) override;

  // Around one batch of received network events. A modal box would run a
  // nested event loop inside the batch, in which the socket notifier fires
  // again and newer records overtake the rest of the batch. So an OK-only
  // box raised meanwhile (the answer is known: OK) is queued and shown after
  // the batch, without blocking; a box that asks a question cannot be
  // deferred and is shown at once (nothing in the receive path asks).
  void BeginRecordBatch() { ++batchDepth_; }
  void EndRecordBatch();
  // Boxes shown after a batch that are still open.
  int DeferredBoxesOpen() const { return deferredOpen_; }

  // ---- roster, groups and pop-ups: handed to the windows attached below ----
  // The main window shows the notices and the waiting text in its notice
  // area and flashes its caption; the roster panel shows the tree, the
  // buttons by role, the pop-ups and the "新建组" dialog. Calls before a
  // window is attached (or after it is gone) are dropped.
  void AttachMainWindow(MainWindow* window);
  void AttachRosterPanel(RosterPanel* panel);
  void NoticesChanged(const std::vector<std::string>& newestFirst) override;
  void NoticeTextChanged(std::string_view text) override;
  void RosterChanged() override;
  void GroupStateChanged() override;
  void ShowPopup(int id, const PopupRequest& request) override;
  void HidePopup(int id) override;
  void FlashCaption() override;
  void OpenLink(std::string_view link) override;
  std::optional<GroupDialogResult> GroupDialog(std::string_view presetName) override;

  // ---- file transfer ----
  // The progress windows report their button and close box to `files`;
  // `ticksChanged` runs whenever the transfers' next tick may have moved
  // (after a window's report, and once the core call that showed or took
  // away a window has returned), so that the owner of the tick timer
  // re-arms it. Without `files` no progress window is created.
  void AttachFileTransfer(FileTransfer* files, std::function<void()> ticksChanged = {});
  std::optional<std::string> ChooseFileToSend() override;
  std::optional<std::string> ChooseSavePath(std::string_view defaultName) override;
  // Creates the window of a new transfer (hidden), shows it once started,
  // and refreshes its texts.
  void TransferChanged(const TransferDialog& dialog) override;
  // The window goes at once from the screen and is deleted once control is
  // back in the event loop (its own button may be what led here).
  void TransferGone(int id) override;
  TransferProgressDialog* TransferWindow(int id) const;
  std::size_t TransferWindowCount() const { return transfers_.size(); }

  // Scripted answers (for tests and automation): while any remain, no box
  // is shown.
  void Script(std::deque<Answer> answers) { script_ = std::move(answers); scripted_ = true; }
  const std::vector<std::string>& Asked() const { return asked_; }
  // Scripted answers of the file dialogs (none = cancelled): while any
  // remain, no dialog is shown; the presets they were asked with are kept.
  void ScriptPaths(std::deque<std::optional<std::string>> paths) {
    paths_ = std::move(paths);
    pathsScripted_ = true;
  }
  const std::vector<std::string>& AskedPaths() const { return askedPaths_; }

 private:
  QWidget* parent_;
  QPointer<MainWindow> main_;
  QPointer<RosterPanel> panel_;
  bool scripted_ = false;
  std::deque<Answer> script_;
  std::vector<std::string> asked_;
  bool pathsScripted_ = false;
  std::deque<std::optional<std::string>> paths_;
  std::vector<std::string> askedPaths_;

  std::optional<std::string> NextScriptedPath(std::string_view preset);
  void TicksChangedLater();

  FileTransfer* files_ = nullptr;
  std::function<void()> ticksChanged_;
  std::map<int, QPointer<TransferProgressDialog>> transfers_;
  // Context of the deferred re-arm: gone with the port, so that a posted
  // call never outlives it.
  std::unique_ptr<QObject> context_;
  bool rearmPosted_ = false;
  int batchDepth_ = 0;
  std::vector<std::string> deferredBoxes_;
  int deferredOpen_ = 0;
  void ShowWithoutWaiting(const std::string& text);
};

}  // namespace quorlux
