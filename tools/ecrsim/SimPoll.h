#pragma once
// Time as the simulator's line keeps it: nanoseconds of the steady clock,
// and poll with a limit in nanoseconds, since pacing at 115200 bit/s works
// in steps of 87 us, far below poll()'s milliseconds.

#include <chrono>
#include <cstdint>

#include <poll.h>

namespace ecrsim {

inline int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// timeoutNs negative: no limit.
inline int PollNs(pollfd* fds, nfds_t n, int64_t timeoutNs)
{
    if (timeoutNs < 0)
        return ::ppoll(fds, n, nullptr, nullptr);
    timespec ts{static_cast<time_t>(timeoutNs / 1'000'000'000), static_cast<long>(timeoutNs % 1'000'000'000)};
    return ::ppoll(fds, n, &ts, nullptr);
}

} // namespace ecrsim
