#include "wire/record.h"

#include <array>

namespace quorlux {

RecordRoute ClassifyFirstByte(uint8_t firstByte) {
  // The schema asserts that every code routed by its first byte fits in it
  // and shares it with no other code.
  static const std::array<RecordRoute, 256> kRoutes = [] {
    std::array<RecordRoute, 256> routes;
    routes.fill(RecordRoute::Roster);
    for (const RecordSchema& s : RecordSchemas())
      if (s.route != RecordRoute::Roster) routes[s.code & 0xFF] = s.route;
    return routes;
  }();
  return kRoutes[firstByte];
}

RecordCheck CheckRecord(const uint8_t* data, std::size_t len) {
  if (len < sizeof(MsgHeader)) return RecordCheck::TooShort;
  const RecordSchema* schema = FindRecordSchema(ReadHeader(data).type);
  if (!schema) return RecordCheck::UnknownCode;
  if (len < schema->minSize) return RecordCheck::TooShort;
  return RecordCheck::Ok;
}

}  // namespace quorlux
