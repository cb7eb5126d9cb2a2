#pragma once
// Everything the main window needs from the rest of the program, in one
// seam: the links the canvas and the chat use to reach the group, the
// speaker mixer, and the hooks the closing sequence and the tray menu call.
// main.cpp fills it; until the network is wired in, StandaloneServices
// (not in a group, nobody ticked) keeps the window fully usable alone.

#include "app/gui/mixer.h"
#include "canvas/drawing_link.h"
#include "canvas/picture_link.h"
#include "chat/chat_link.h"

#include <memory>
#include <string>

namespace quorlux {

class BoardSync;

class AppServices {
 public:
  virtual ~AppServices() = default;
  virtual DrawingLink& Drawing() = 0;
  virtual ChatLink& Chat() = 0;
  // Where pictures placed on the canvas go.
  virtual PictureLink& Pictures() = 0;
  virtual VolumeMixer& Mixer() = 0;
  // The network part of the shutdown (logout broadcast, central connection
  // closed, receive loop stopped). Called once by the closing sequence.
  virtual void ShutdownNetwork() = 0;
  // The board sync, for a leader who opens a board document (none without
  // the network).
  virtual BoardSync* Board() { return nullptr; }
};

// A drawing link for a copy that is in no group: nothing is sent, nothing
// received.
class NoGroupDrawingLink final : public DrawingLink {
 public:
  explicit NoGroupDrawingLink(uint32_t localId) : id_(localId) {}
  uint32_t LocalUserId() const override { return id_; }
  bool MaySendDrawing() const override { return false; }
  std::vector<GroupMember> FellowMembers() const override { return {}; }
  std::optional<std::size_t> SlotOf(uint32_t) const override { return std::nullopt; }
  void Send(const GroupMember&, std::span<const uint8_t>) override {}

 private:
  uint32_t id_;
};

// A chat link with nobody ticked: lines are shown and recorded locally only.
class NoSelectionChatLink final : public ChatLink {
 public:
  NoSelectionChatLink(uint32_t localId, std::string name) : id_(localId), name_(std::move(name)) {}
  uint32_t LocalUserId() const override { return id_; }
  std::string LocalName() const override { return name_; }
  bool Running() const override { return false; }
  std::vector<ChatTarget> Selection() const override { return {}; }
  bool MutedByBroadcastGroup() const override { return false; }
  bool InGroup() const override { return false; }
  std::vector<ChatTarget> GroupMembers() const override { return {}; }
  std::string NameOf(uint32_t) const override { return "用户"; }
  bool SendRecord(const ChatTarget&, std::span<const uint8_t>) override { return false; }

 private:
  uint32_t id_;
  std::string name_;
};

class StandaloneServices final : public AppServices {
 public:
  StandaloneServices(uint32_t localId, std::string name, std::unique_ptr<VolumeMixer> mixer)
      : drawing_(localId), chat_(localId, std::move(name)), mixer_(std::move(mixer)) {}
  DrawingLink& Drawing() override { return drawing_; }
  ChatLink& Chat() override { return chat_; }
  PictureLink& Pictures() override { return pictures_; }
  VolumeMixer& Mixer() override { return *mixer_; }
  void ShutdownNetwork() override { ++shutdowns; }
  int shutdowns = 0;

 private:
  NoGroupDrawingLink drawing_;
  NoSelectionChatLink chat_;
  NoGroupPictureLink pictures_;
  std::unique_ptr<VolumeMixer> mixer_;
};

}  // namespace quorlux
