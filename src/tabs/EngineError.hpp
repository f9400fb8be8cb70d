#pragma once

#include <optional>
#include <string>

namespace quarn {

// A failure as the web engine reports it: a GLib error (domain as the quark's
// text, e.g. "g-io-error-quark", "WebKitNetworkError") and the address that
// failed when the engine gave one.
struct EngineError {
    std::string domain;
    int code = 0;
    std::string message;  // the engine's own (localised) description
    std::optional<std::string> failingURL;

    bool operator==(const EngineError&) const = default;
};

}  // namespace quarn
