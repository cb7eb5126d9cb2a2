/*
 * Keeps one handler per record code and routes each received record to at most one of them.
 * Register stops the program on any wiring mistake. Dispatch picks the code from the first byte's
 * route and runs the full record check only on the roster route. It counts each record it drops in
 * ignored_.
 */
#include "session/record_registry.h"

#include "base/check.h"
#include "wire/record.h"

#include <utility>

namespace quorlux {

void RecordRegistry::Register(RecordOwner owner, uint16_t code, Handler handler) {
  const RecordSchema* schema = FindRecordSchema(code);
  QX_CHECK(schema, "a record code without a schema entry cannot be registered");
  QX_CHECK(schema->route != RecordRoute::Discard, "reserved codes are dropped, never handled");
  QX_CHECK(schema->owner == owner, "only the feature that owns a record code registers it");
  QX_CHECK(!handlers_.count(code), "one handler per record code");
  QX_CHECK(handler, "a handler that does something");
  handlers_[code] = std::move(handler);
}

void RecordRegistry::Dispatch(const uint8_t* data, std::size_t len, const RecordSource& source) {
  // An empty record has no first byte to classify, so it is dropped without being counted.
  if (len == 0) return;
  uint16_t code = 0;
  switch (ClassifyFirstByte(data[0])) {
    case RecordRoute::Discard:
      return;
    case RecordRoute::FileOffer:
    case RecordRoute::FileCancel:
    case RecordRoute::FileReply:
      // Routed by the first byte alone; the handler reads the record as the
      // code that byte names and refuses it when it is too short.
      code = data[0];
      break;
    case RecordRoute::Roster:
      if (CheckRecord(data, len) != RecordCheck::Ok) {
        ++ignored_;
        return;
      }
      code = ReadHeader(data).type;
      break;
  }
  // An unregistered code, including a file-transfer first byte nobody registered, is counted and
  // dropped.
  auto it = handlers_.find(code);
  if (it == handlers_.end()) {
    ++ignored_;
    return;
  }
  it->second(data, len, source);
}

}  // namespace quorlux
