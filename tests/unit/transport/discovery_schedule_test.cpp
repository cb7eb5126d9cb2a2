/*
 * Checks DiscoverySchedule. Requested(t) arms the schedule. Each listed gap is then measured from
 * the previous ping, and after the gaps run out pings repeat every period; a zero period stops
 * them. TakeDue(t) consumes a ping that is due, and MsUntilDue(t) reports the wait to the next
 * one, or nothing before any request.
 */
#include "transport/discovery_schedule.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorlux;

namespace {

// The times at which pings go out between `from` and `to`, stepping 100 ms.
std::vector<int64_t> Pings(DiscoverySchedule& s, int64_t from, int64_t to) {
  std::vector<int64_t> out;
  for (int64_t t = from; t <= to; t += 100)
    if (s.TakeDue(t)) out.push_back(t);
  return out;
}

}  // namespace

TEST(DiscoverySchedule, RepeatsAfterGrowingGapsThenSettlesToThePeriod) {
  struct Case {
    std::vector<int> gaps;
    int period;
    std::vector<int64_t> expected;  // after a request at 0, up to 70 s
  };
  const Case cases[] = {
      {{1000, 2000, 4000, 8000}, 30000, {1000, 3000, 7000, 15000, 45000}},
      {{1000}, 0, {1000}},
      {{}, 20000, {20000, 40000, 60000}},
      {{}, 0, {}},
  };
  for (const Case& c : cases) {
    DiscoverySchedule s(c.gaps, c.period);
    EXPECT_FALSE(s.MsUntilDue(0)) << "nothing before the first request";
    s.Requested(0);
    EXPECT_EQ(Pings(s, 0, 70000), c.expected);
  }
}

TEST(DiscoverySchedule, ANewRequestStartsTheRepeatsOver) {
  DiscoverySchedule s({1000, 2000}, 30000);
  s.Requested(0);
  EXPECT_EQ(Pings(s, 0, 5000), (std::vector<int64_t>{1000, 3000}));
  s.Requested(5000);  // the user asks again
  // The fresh request restarts at the first gap, so the next ping comes 1000 ms after 5000, not
  // after the period.
  EXPECT_EQ(*s.MsUntilDue(5000), 1000);
  EXPECT_EQ(Pings(s, 5100, 9000), (std::vector<int64_t>{6000, 8000}));
  // After the pings at 6000 and 8000, the period puts the next one at 38000. Asked at 40000 with
  // that ping still untaken, it is overdue and reported as zero rather than as a negative wait.
  EXPECT_EQ(*s.MsUntilDue(40000), 0) << "overdue";
}
