#pragma once

namespace quarn {

// Why synchronisation cannot use the account key. The engine raises the first
// two; the account service raises all three from its own key operations.
enum class SyncFailure {
    keyUnavailable,  // this device holds no account key, or the server has none set up
    keyMismatch,     // the server's records are sealed under another key
    notSignedIn,
};

}  // namespace quarn
