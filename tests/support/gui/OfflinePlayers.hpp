#pragma once

#include "support/ClosedPort.hpp"

namespace quarn::test {

// While it lives, every embedded video player sends its requests to a proxy
// port on 127.0.0.1 that refuses all connections: the player's page and its
// iframe load as they would, and no outside host is ever contacted.
class OfflinePlayers {
public:
    OfflinePlayers();
    ~OfflinePlayers();
    OfflinePlayers(const OfflinePlayers&) = delete;
    OfflinePlayers& operator=(const OfflinePlayers&) = delete;

    // The sessions of players made so far under this object.
    int sessionsConfigured() const { return sessions_; }

private:
    ClosedPort proxy_;
    int sessions_ = 0;
};

}  // namespace quarn::test
