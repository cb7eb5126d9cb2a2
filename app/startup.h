#pragma once
// The start-up sequence shared by the windowed program and the headless
// peer: single instance, working directory, log threshold, local identity.
// The network layer and the windows start after it, in their programs.

#include "app/identity.h"
#include "app/single_instance.h"
#include "session/local_identity.h"

#include <memory>
#include <string>

namespace quorlux {

// Texts the user must see when start-up stops.
inline constexpr const char* kAlreadyRunningText = "程序已运行";
inline constexpr const char* kNoAdapterText = "使用命令行出错";

struct StartupResult {
  enum class Status { Ok, AlreadyRunning, NoAdapter, NoHomeDir };
  Status status = Status::Ok;
  std::string message;  // the text to show when status != Ok
  LocalIdentity identity;
  std::unique_ptr<SingleInstance> instance;  // keep alive while running
};

// Runs the sequence. With Status::Ok the process is in its working directory
// and the application log's threshold is 6. A copy that will run without the
// network (`alone`) also starts on a machine without a network interface,
// as user id 0 with no hardware or IP address.
StartupResult RunStartup(bool alone = false);

// Fills the identity from an interface and a host name, reading the display
// name override from the working directory's identity file.
LocalIdentity IdentityFrom(const InterfaceAddress& iface, const std::string& hostName);

}  // namespace quorlux
