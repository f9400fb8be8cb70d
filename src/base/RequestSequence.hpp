#pragma once

#include <cstdint>

namespace quarn {

// Numbers the runs of a repeated asynchronous request so that only the newest
// may store its result: a reply that comes back after a later request was
// started is stale and must be dropped. Main thread only.
class RequestSequence {
public:
    // Starts a request and gives its number.
    uint64_t begin() { return ++latest_; }
    // Whether `number` is still the newest request.
    bool isCurrent(uint64_t number) const { return number == latest_; }
    // Makes every request started so far stale.
    void invalidate() { ++latest_; }

private:
    uint64_t latest_ = 0;
};

}  // namespace quarn
