/*
 * Asks for SCHED_FIFO at the given priority for the calling thread; a refusal is ignored.
 */
#include "voice/audio_device.h"

#include <pthread.h>
#include <sched.h>

namespace quorlux {

void TryRealtimePriority(int priority) {
  sched_param p{};
  p.sched_priority = priority;
  (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
}

}  // namespace quorlux
