// When the presence may send an activity and look for Discord again, as tables of
// moments: what happens at each, and then whether a send (or a try) is due and when
// the next may come.
#include "presence/discord_schedule.h"

#include <gtest/gtest.h>
#include <stdint.h>

namespace {

enum class Happens { Nothing, Ready, Change, Sent, SwitchedOn, Tried };

struct Moment {
  uint64_t ms;
  Happens happens;
  bool due;         // afterwards, at the same moment
  uint64_t nextAt;  // afterwards
};

void Follow(DiscordActivitySchedule& schedule, const Moment* moments, size_t count, uint64_t intervalMs) {
  for (size_t i = 0; i < count; ++i) {
    const Moment& m = moments[i];
    switch (m.happens) {
      case Happens::Ready: StartActivitySchedule(schedule, intervalMs); break;
      case Happens::Change: NoteActivityChange(schedule); break;
      case Happens::Sent: NoteActivitySent(schedule, m.ms); break;
      default: break;
    }
    EXPECT_EQ(ActivitySendDue(schedule, m.ms), m.due) << "row " << i << " at " << m.ms;
    EXPECT_EQ(NextActivitySendAt(schedule), m.nextAt) << "row " << i << " at " << m.ms;
  }
}

void Follow(DiscordConnectSchedule& schedule, const Moment* moments, size_t count, uint64_t intervalMs) {
  for (size_t i = 0; i < count; ++i) {
    const Moment& m = moments[i];
    if (m.happens == Happens::SwitchedOn) StartConnectSchedule(schedule, intervalMs);
    if (m.happens == Happens::Tried) NoteConnectTry(schedule, m.ms);
    EXPECT_EQ(ConnectDue(schedule, m.ms), m.due) << "row " << i << " at " << m.ms;
    EXPECT_EQ(NextConnectAt(schedule), m.nextAt) << "row " << i << " at " << m.ms;
  }
}

}  // namespace

TEST(DiscordSchedule, SendsAtOnceAfterReadyThenOnceInFifteenSecondsTheLatestChange) {
  const Moment moments[] = {
      {5000, Happens::Ready, false, 0},  // nothing to show yet
      {5200, Happens::Change, true, 0},  // the first after READY: at once
      {5200, Happens::Sent, false, 20200},
      {9000, Happens::Change, false, 20200},  // a track skipped within the 15 s ...
      {12000, Happens::Change, false, 20200},  // ... and the next: one send, later
      {20199, Happens::Nothing, false, 20200},
      {20200, Happens::Nothing, true, 20200},
      {20350, Happens::Sent, false, 35350},  // the caller's timer came a little late
      {36000, Happens::Nothing, false, 35350},  // the window is open, but nothing waits
      {90000, Happens::Change, true, 35350},  // playback stopped long after: the clear goes at once
      {90000, Happens::Sent, false, 105000},
      {95000, Happens::Change, false, 105000},
      {96000, Happens::Ready, false, 0},  // Discord restarted: the new connection owes nothing
      {96000, Happens::Change, true, 0},
      {96001, Happens::Sent, false, 111001},
  };
  DiscordActivitySchedule schedule;
  Follow(schedule, moments, sizeof moments / sizeof moments[0], DiscordActivityIntervalMs);
}

TEST(DiscordSchedule, TakesTheIntervalItIsGiven) {
  const Moment moments[] = {
      {0, Happens::Ready, false, 0},
      {0, Happens::Change, true, 0},
      {0, Happens::Sent, false, 40},
      {1, Happens::Change, false, 40},
      {40, Happens::Nothing, true, 40},
  };
  DiscordActivitySchedule schedule;
  Follow(schedule, moments, sizeof moments / sizeof moments[0], 40);
}

TEST(DiscordSchedule, AClockBehindTheLastSendWaitsAndOneAtItsEndDoesNotComeRound) {
  const Moment behind[] = {
      {10000, Happens::Ready, false, 0},
      {10000, Happens::Change, true, 0},
      {10000, Happens::Sent, false, 25000},
      {5000, Happens::Change, false, 25000},
  };
  DiscordActivitySchedule schedule;
  Follow(schedule, behind, sizeof behind / sizeof behind[0], DiscordActivityIntervalMs);
  EXPECT_EQ(MillisecondsUntil(NextActivitySendAt(schedule), 5000), 20000u);

  const Moment atTheEnd[] = {
      {UINT64_MAX - 10, Happens::Ready, false, 0},
      {UINT64_MAX - 10, Happens::Change, true, 0},
      {UINT64_MAX - 10, Happens::Sent, false, UINT64_MAX},
      {UINT64_MAX - 1, Happens::Change, false, UINT64_MAX},
      {UINT64_MAX, Happens::Nothing, true, UINT64_MAX},
  };
  Follow(schedule, atTheEnd, sizeof atTheEnd / sizeof atTheEnd[0], DiscordActivityIntervalMs);
}

TEST(DiscordSchedule, LooksForDiscordAtOnceWhenSwitchedOnThenEveryFifteenSeconds) {
  const Moment moments[] = {
      {1000, Happens::SwitchedOn, true, 0},
      {1000, Happens::Tried, false, 16000},  // Discord not running
      {15999, Happens::Nothing, false, 16000},
      {16000, Happens::Nothing, true, 16000},
      {16500, Happens::Tried, false, 31500},
      {20000, Happens::SwitchedOn, true, 0},  // settings changed: at once
      {20000, Happens::Tried, false, 35000},  // connected, and later the pipe closed
      {34000, Happens::Nothing, false, 35000},
      {80000, Happens::Nothing, true, 35000},  // long after the last try: at once
  };
  DiscordConnectSchedule schedule;
  Follow(schedule, moments, sizeof moments / sizeof moments[0], DiscordConnectIntervalMs);
}

TEST(DiscordSchedule, TellsTheTimerHowLongToWait) {
  struct Case {
    uint64_t atMs;
    uint64_t nowMs;
    uint64_t wait;
  };
  const Case cases[] = {{20200, 5200, 15000}, {20200, 20199, 1}, {20200, 20200, 0}, {20200, 30000, 0}, {0, 7, 0}};
  for (const Case& c : cases) EXPECT_EQ(MillisecondsUntil(c.atMs, c.nowMs), c.wait) << c.atMs << " " << c.nowMs;
}
