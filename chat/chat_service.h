#pragma once
// Sending chat lines to the ticked users, showing lines in the bubble and
// keeping them in the chat record (Log/chatrec.log). App thread only, except
// that LogFile may be appended to from any thread.

#include "base/log_file.h"
#include "base/ui_port.h"
#include "chat/chat_link.h"
#include "session/record_registry.h"
#include "wire/msg_bodies.h"

#include <functional>
#include <string>
#include <string_view>

namespace quorlux {

inline constexpr const char* kEmptyChatText = "对不起，发送内容不能为空,请重新输入";
// Shown instead of the line when it would reach nobody.
inline constexpr const char* kTickSomeoneHint = "请先在好友列表中勾选聊天对象";
inline constexpr const char* kNoMembersHint = "组内还没有其他成员，消息未发送";
inline constexpr std::size_t kChatTextBytes = sizeof(ChatRecord::text) - 1;  // 575 GBK bytes

// True when `utf8` fits the chat record's text field once in GBK. The input
// box uses it to refuse longer text.
bool FitsChatRecord(std::string_view utf8);

// Line breaks and other control characters become spaces, so that a line
// can never break the record file's two-line entry format or forge entries.
std::string SanitiseChatText(std::string_view utf8);

// What the bubble shows; the GUI implements it (bubble window + 10 s timer).
class ChatBubble {
 public:
  virtual ~ChatBubble() = default;
  // Replaces the text (a single line ending in "\n") and (re)starts the
  // ten-second display.
  virtual void ShowLine(const std::string& bubbleText) = 0;
};

class ChatService {
 public:
  ChatService(ChatLink& link, UiPort& ui, ChatBubble& bubble, LogFile& record = ChatLog())
      : link_(link), ui_(ui), bubble_(bubble), record_(record) {}

  // NoRecipients: nobody is ticked and there is no group to fall back on
  // (the lobby, or a group without other members). Nothing is sent, shown
  // or recorded, and the input keeps the text; the GUI shows a hint.
  enum class SendResult { Empty, Sent, SendFailed, NoRecipients };
  // `clearInput` tells the GUI to empty the input box: after a line was
  // shown, and also after a failed send when earlier users of the selection
  // had already received the line. A failed send shows and records nothing.
  // With nobody ticked inside a group the line goes to the group's members.
  struct Outcome {
    SendResult result = SendResult::Empty;
    bool clearInput = false;
  };
  Outcome OnSendChat(std::string_view input, bool fromEnter);

  void ShowOwnChatLine(std::string_view text);
  // A received record (already checked for its size).
  void ShowPeerChatLine(const ChatRecord& record);
  // Received chat records (150) come to ShowPeerChatLine.
  void Register(RecordRegistry& records);

 private:
  void Show(std::string entry);

  ChatLink& link_;
  UiPort& ui_;
  ChatBubble& bubble_;
  LogFile& record_;
};

}  // namespace quorlux
