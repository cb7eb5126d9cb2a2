#pragma once
// The NORM node id a copy's multicast sessions use.

#include <normApi.h>

#include <random>

namespace quorlux {

// NORM_NODE_ANY makes NORM derive the node id from the host name's address,
// a DNS lookup that blocks for seconds where the name does not resolve (a
// fresh machine, a namespace without DNS). Any id unique in the group does.
inline NormNodeId RandomNormNodeId() {
  std::random_device rd;
  NormNodeId id = 0;
  while (id == 0 || id == NORM_NODE_ANY || id == NORM_NODE_NONE) id = static_cast<NormNodeId>(rd());
  return id;
}

}  // namespace quorlux
