#pragma once
// The chat record as its viewer sees it: the whole file as text, or the
// placeholder when it is empty, and deletion under the writer's lock.

#include "base/log_file.h"

#include <string>

namespace quorlux {

inline constexpr const char* kNoChatRecordsText = "暂无聊天记录！";
inline constexpr const char* kDeleteChatQuestion = "确定删除聊天记录吗？";
inline constexpr const char* kDeletedChatText = "删除成功！";

struct ChatRecordContent {
  bool empty = true;  // true: show kNoChatRecordsText (in red when freshly opened)
  std::string text;   // UTF-8, the file's entries with "\r\n" line ends
};

// Creates the file empty if it is missing (and its folder), then reads it.
// A file that cannot be created or read shows as empty.
ChatRecordContent LoadChatRecord(LogFile& record = ChatLog());

// Cuts the file to zero length while holding the writer's lock, so no entry
// is half-written into the truncated file. False when it cannot be written.
bool DeleteChatRecord(LogFile& record = ChatLog());

}  // namespace quorlux
