// The headless peer's pages, board documents and PDF commands.

#include "peer_whiteboard.h"

#include "canvas/board_document.h"
#include "canvas/board_pdf.h"

#include <fstream>

namespace quorlux::peer {

// Handles the page, save_board, open_board, export_pdf and autosave_flush commands. Each failure
// emits an error event yet still returns true, since the name was recognised; false means the name
// belongs to another handler.
bool PeerWhiteboard::HandleDocument(const std::string& name, const Json& cmd) {
  auto pageEvent = [&] { Emit({{"event", "page"}, {"index", canvas_.Page()}, {"count", canvas_.PageCount()}}); };
  auto error = [](const std::string& text) { Emit({{"event", "error"}, {"text", text}}); };
  if (name == "page") {
    // {"add": true} | {"index": n} | {"delete": n}; no field: just tells.
    bool ok = true;
    if (cmd.value("add", false))
      ok = canvas_.AddPage();
    else if (cmd.contains("delete"))
      ok = canvas_.DeletePage(cmd.at("delete").get<std::size_t>());
    else if (cmd.contains("index"))
      ok = canvas_.GoToPage(cmd.at("index").get<std::size_t>());
    // A failed page change is put down to a missing page when this copy may turn pages, and
    // otherwise to the leader rule. A command with none of the fields leaves ok true and only
    // reports the current page.
    if (!ok) return error(canvas_.MayTurnPages() ? "no such page" : "only the group's leader turns pages"), true;
    pageEvent();
  } else if (name == "save_board") {
    const std::string path = cmd.at("path").get<std::string>();
    std::string why;
    // WriteFileAtomically fills why on failure, and that text becomes the error event.
    if (!WriteFileAtomically(path, canvas_.EncodeDocument(), &why)) return error(why), true;
    Emit({{"event", "board_saved"}, {"path", path}, {"pages", canvas_.PageCount()}});
  } else if (name == "open_board") {
    const std::string path = cmd.at("path").get<std::string>();
    // The permission check comes before the file is read, so a member gets the leader message even
    // for a path that does not exist.
    if (!canvas_.MayTurnPages()) return error("only the group's leader opens a board in a group"), true;
    DocumentReadResult read = ReadBoardDocumentFile(path);
    if (!read.document) return error(DocumentErrorText(read.error)), true;
    canvas_.LoadDocument(std::move(*read.document));
    canvas_.Paint();
    // A leader's board becomes every member's.
    if (copy_.drawingLink().LeaderId() == copy_.drawingLink().LocalUserId() &&
        !copy_.drawingLink().GroupName().empty())
      sync().SendDocument(canvas_.EncodeDocument());
    Emit({{"event", "board_opened"}, {"path", path}, {"pages", canvas_.PageCount()}});
  } else if (name == "export_pdf") {
    const std::string path = cmd.at("path").get<std::string>();
    std::vector<RasterSurface> pages;
    // Every page is rendered, not just the shown one, so the PDF has one page per board page.
    for (std::size_t i = 0; i < canvas_.PageCount(); ++i) pages.push_back(canvas_.RenderPage(i));
    std::string why;
    if (!WriteFileAtomically(path, BoardPdf(pages), &why)) return error(why), true;
    Emit({{"event", "pdf_exported"}, {"path", path}, {"pages", pages.size()}});
  } else if (name == "autosave_flush") {
    // Testing aid: the autosave looks now and waits for its write.
    autosave_->TickNow(0);
    autosave_->Flush();
    const BoardAutosave::Stats st = autosave_->stats();
    Emit({{"event", "autosaved"}, {"writes", st.writes}, {"stall_us", st.longestStallUs}});
  } else {
    return false;
  }
  return true;
}

}  // namespace quorlux::peer
