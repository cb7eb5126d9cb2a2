#include "app/startup.h"

#include "base/log_file.h"
#include "base/paths.h"

#include <unistd.h>

#include <climits>

namespace quorlux {

LocalIdentity IdentityFrom(const InterfaceAddress& iface, const std::string& hostName) {
  LocalIdentity id;
  id.hostName = hostName;
  id.displayName = DisplayNameFor(hostName);
  id.macText = iface.macText;
  id.ipText = iface.ipText;
  id.userId = UserIdFromMac(iface.macText).value_or(0);
  id.record = MakeUserRecord(id.userId, id.displayName, id.macText, id.ipText);
  char cwd[PATH_MAX] = {};
  if (getcwd(cwd, sizeof cwd)) id.workingDir = cwd;
  return id;
}

StartupResult RunStartup(bool alone) {
  StartupResult result;
  result.instance = std::make_unique<SingleInstance>();
  if (result.instance->state() != SingleInstance::State::Acquired) {
    // A failed bind for another reason is treated the same way: starting a
    // second network endpoint on an unknown state is worse than refusing.
    result.status = StartupResult::Status::AlreadyRunning;
    result.message = kAlreadyRunningText;
    return result;
  }

  std::string error;
  if (!EnterHomeDir(HomeDirFromEnvironment(), error)) {
    result.status = StartupResult::Status::NoHomeDir;
    result.message = error;
    return result;
  }

  AppLog().SetThreshold(6);

  std::optional<InterfaceAddress> iface = LocalInterface();
  if (!iface && alone) {
    AppLog().Write("没有找到带硬件地址的网络接口, 单机运行", 4);
    iface = InterfaceAddress{};
  } else if (!iface || !UserIdFromMac(iface->macText)) {
    AppLog().Write("没有找到带硬件地址的网络接口", 2);
    result.status = StartupResult::Status::NoAdapter;
    result.message = kNoAdapterText;
    return result;
  }

  char host[65] = {};
  gethostname(host, sizeof host - 1);
  result.identity = IdentityFrom(*iface, host);

  // The identity key proves the user id to peers; without one (a damaged
  // file, a read-only home) the copy runs on as copies before keys did.
  std::string keyError;
  result.identity.key = LoadOrCreateIdentityKey(kIdentityKeyFile, keyError);
  if (!result.identity.key) AppLog().Write("身份密钥不可用: " + keyError, 2);
  result.identity.checkPeers = true;
  result.identity.knownKeysPath = kKnownKeysFile;

  const LocalIdentity& id = result.identity;
  AppLog().Write("程序启动", 4);
  AppLog().Write("本机: " + id.displayName + " ID " + std::to_string(id.userId) + " MAC " +
                     id.macText + " IP " + id.ipText + " (" + iface->name + ")",
                 4);
  return result;
}

}  // namespace quorlux
