#pragma once

#include "support/RecordingProxy.hpp"

#include <string>
#include <vector>

namespace quarn::test {

// While it lives, every embedded video player sends its requests to a proxy
// on 127.0.0.1 that forwards nothing: the player's page and its iframe load as
// they would, no outside host is ever contacted, and the test sees what the
// player asked for.
class OfflinePlayers {
public:
    OfflinePlayers();
    ~OfflinePlayers();
    OfflinePlayers(const OfflinePlayers&) = delete;
    OfflinePlayers& operator=(const OfflinePlayers&) = delete;

    // The sessions of players made so far under this object.
    int sessionsConfigured() const { return sessions_; }
    // The first lines of the requests the players sent ("CONNECT host:443 HTTP/1.1").
    std::vector<std::string> requestLines() const { return proxy_.requestLines(); }

private:
    RecordingProxy proxy_;
    int sessions_ = 0;
};

}  // namespace quarn::test
