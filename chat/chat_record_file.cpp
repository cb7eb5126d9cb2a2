/*
 * Reads the chat record file whole and turns its GBK bytes into UTF-8 text, creating the file when
 * it is missing; deletion only truncates it.
 */
#include "chat/chat_record_file.h"

#include "base/text_codec.h"

#include <fstream>
#include <sstream>

namespace quorlux {

ChatRecordContent LoadChatRecord(LogFile& record) {
  ChatRecordContent content;
  if (!record.Exists() && !record.Truncate()) return content;
  std::ifstream in(record.Path(), std::ios::binary);
  if (!in) return content;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  // A zero-length file keeps the empty placeholder.
  if (bytes.empty()) return content;
  content.empty = false;
  content.text = GbkToUtf8(bytes);
  return content;
}

bool DeleteChatRecord(LogFile& record) { return record.Truncate(); }

}  // namespace quorlux
