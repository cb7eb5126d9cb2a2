// quorl-peer: the whole core without windows. Commands arrive as one JSON
// object per line on stdin, events leave as one JSON object per line on
// stdout. See docs/headless-peer.md.

#include "app/log_file.h"
#include "app/startup.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>

using nlohmann::json;
using namespace quorlux;

namespace {

void Emit(const json& event) {
  std::cout << event.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace

int main() {
  StartupResult start = RunStartup();
  if (start.status != StartupResult::Status::Ok) {
    std::cerr << start.message << '\n';
    return 1;
  }
  const LocalIdentity& id = start.identity;
  Emit({{"event", "ready"},
        {"id", id.userId},
        {"name", id.displayName},
        {"ip", id.ipText},
        {"mac", id.macText},
        {"home", id.workingDir}});

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    json cmd = json::parse(line, nullptr, false);
    if (cmd.is_discarded() || !cmd.is_object() || !cmd.contains("cmd") || !cmd["cmd"].is_string()) {
      Emit({{"event", "error"}, {"text", "malformed command"}});
      continue;
    }
    std::string name = cmd["cmd"];
    if (name == "quit") break;
    Emit({{"event", "error"}, {"text", "unknown command: " + name}});
  }
  AppLog().Write("应用结束", 4);
  Emit({{"event", "bye"}});
  return 0;
}
