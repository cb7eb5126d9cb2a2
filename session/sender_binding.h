#pragma once
// Which user may speak over which connection. The first announcement that
// arrives over a connection binds its user id to that connection (address
// and port); from then on every record from there must name that id in each
// field a receiver reads as "who sent this", and a second, different id
// announced there is refused. Records that arrive over a connection before
// its announcement are refused as well: a copy announces itself first on
// every connection it makes or accepts.
//
// The own loopback is bound to the local user from the start. Central
// notices (141-143) over the central endpoint's connection carry no sender
// and pass unchecked; its other records follow the rules above.
//
// App thread only.

#include "session/record_registry.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorlux {

// The user ids a record names as its sender: the values of the fields its
// record schema gives the role Sender (low 32 bits), by ascending offset,
// so the header's come first; an unknown code's header sender field. Body
// fields count only when the record holds its schema's least size; empty
// when nothing is left to read (the handlers refuse such records anyway).
std::vector<uint32_t> ClaimedSenders(const uint8_t* data, std::size_t len);

class SenderBinding {
 public:
  explicit SenderBinding(uint32_t localId) : localId_(localId) {}

  // The loopback address the local user's own records come back from.
  void BindLoopback(const std::string& ip, uint16_t port);

  // True when the record may be handled. Binds the connection on its first
  // announcement.
  bool Admit(const uint8_t* data, std::size_t len, const RecordSource& source);

  // The connection is gone: its id is free again.
  void Forget(const std::string& ip, uint16_t port);

  // A new connection came up from a bound address and port: the copy there
  // was restarted (or both sides connected at once). Its next announcement
  // may bind another id; the one it replaces comes out of TakeReplaced().
  void Reopened(const std::string& ip, uint16_t port);
  std::optional<uint32_t> TakeReplaced();

  std::optional<uint32_t> BoundId(const std::string& ip, uint16_t port) const;
  // A new connection came up from there since its last announcement.
  bool IsReopened(const std::string& ip, uint16_t port) const;
  // The bound user proved himself over the new connection: his later
  // announcements there confirm the binding, another id is refused.
  void Confirm(const std::string& ip, uint16_t port);
  // The connection `userId` is bound to, if any (the loopback included).
  std::optional<std::pair<std::string, uint16_t>> ConnectionOf(uint32_t userId) const;
  // A record refused outside Admit (the identity check's), counted with the rest.
  void CountRefused() { ++refused_; }
  std::size_t Size() const { return bound_.size(); }
  uint64_t Refused() const { return refused_; }

 private:
  using Key = std::pair<std::string, uint16_t>;
  bool Refuse() {
    ++refused_;
    return false;
  }

  struct Binding {
    uint32_t id = 0;
    bool reopened = false;
  };
  uint32_t localId_;
  std::map<Key, Binding> bound_;
  std::optional<uint32_t> replaced_;
  uint64_t refused_ = 0;
};

}  // namespace quorlux
