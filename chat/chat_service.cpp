/*
 * Turns a typed line into a chat record, sends it to the ticked users or the group, then shows and
 * records it; received records reach the same Show path through Register. Every shown line passes
 * SanitiseChatText, and Show writes to the record file before the bubble.
 */
#include "chat/chat_service.h"

#include "base/text_codec.h"
#include "wire/record.h"

#include <algorithm>

namespace quorlux {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  const char* blanks = " \t\r\n\v\f";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

bool FitsChatRecord(std::string_view utf8) { return Utf8ToGbk(utf8).size() <= kChatTextBytes; }

std::string SanitiseChatText(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    // Only ASCII control bytes change; UTF-8 multi-byte sequences use bytes 0x80 and above, so
    // non-ASCII text stays intact.
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}

ChatService::Outcome ChatService::OnSendChat(std::string_view input, bool fromEnter) {
  std::string_view text = TrimBlanks(input);
  if (text.empty()) {
    // Enter with an empty line stays silent; only the send button shows the message box.
    if (!fromEnter) ui_.MessageBox(kEmptyChatText, Buttons::Ok);
    return {SendResult::Empty, false};
  }

  auto record = MakeRecord<ChatRecord>(MSG_CHAT, link_.LocalUserId());
  record.senderId = link_.LocalUserId();
  SetField(record.text, SanitiseChatText(text));

  bool anySent = false;
  if (link_.Running()) {
    std::vector<ChatTarget> targets = link_.Selection();
    const bool anyTicked =
        std::any_of(targets.begin(), targets.end(), [](const ChatTarget& t) { return t.port > 0; });
    // A line that would leave nobody must not look delivered. A plain member
    // of a broadcast group keeps his lines at home whatever he ticks.
    if (!anyTicked && !link_.MutedByBroadcastGroup()) {
      targets = link_.InGroup() ? link_.GroupMembers() : std::vector<ChatTarget>{};
      if (std::none_of(targets.begin(), targets.end(), [](const ChatTarget& t) { return t.port > 0; }))
        return {SendResult::NoRecipients, false};
    }
    auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&record), sizeof record);
    for (const ChatTarget& target : targets) {
      if (target.port <= 0) continue;
      // A muted member leaves at the first real target, so nothing is sent, yet the line is still
      // shown and reported as Sent.
      if (link_.MutedByBroadcastGroup()) break;
      // A failed peer stops the loop; clearInput is true only if an earlier peer already got the
      // line.
      if (!link_.SendRecord(target, bytes)) return {SendResult::SendFailed, anySent};
      anySent = true;
    }
  }
  // With the network layer not running nothing is sent, but the line is still shown and recorded
  // locally.
  ShowOwnChatLine(FieldUtf8(record.text));
  return {SendResult::Sent, true};
}

void ChatService::ShowOwnChatLine(std::string_view text) {
  Show(link_.LocalName() + " 说:" + SanitiseChatText(text));
}

void ChatService::ShowPeerChatLine(const ChatRecord& record) {
  Show(link_.NameOf(record.senderId) + " 说: " + SanitiseChatText(FieldUtf8(record.text)));
}

void ChatService::Show(std::string entry) {
  record_.Write(entry, 2);
  bubble_.ShowLine(entry + "\n");
}

void ChatService::Register(RecordRegistry& records) {
  records.Register(RecordOwner::Chat, MSG_CHAT, [this](const uint8_t* d, std::size_t n, const RecordSource&) {
    // Records that ReadRecord rejects are dropped without a trace.
    if (auto r = ReadRecord<ChatRecord>(d, n)) ShowPeerChatLine(*r);
  });
}

}  // namespace quorlux
