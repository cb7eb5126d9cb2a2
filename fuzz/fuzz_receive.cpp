// The whole receive path of a copy that knows a few users and leads a group:
// every frame of the input is one event from the network.

#include "fuzz/core_harness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorlux::fuzz::CoreHarness copy;
  if (!copy.InGroup()) {
    std::fprintf(stderr, "harness: the copy is not in its group\n");
    std::abort();
  }
  copy.FeedFrames(data, size);
  // A repaint at the end, unless a peer's coordinates made the document
  // huge (legal up to the cap, but each such run would then spend its time
  // filling a quarter of a gigabyte instead of exploring).
  const auto& doc = copy.canvas.View().Document();
  if (int64_t(doc.Width()) * doc.Height() <= 4 * 1024 * 1024) copy.canvas.Paint();
  return 0;
}
