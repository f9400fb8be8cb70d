#pragma once

// The optional local diagnostics log: one line per technical event, appended
// to a file only while a destination is set. Nothing is ever sent anywhere.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// Sets the file that lines go to; none switches logging off. Callable from any
// thread; a line being written finishes first.
void setDiagnosticLogDestination(std::optional<std::filesystem::path> file);

// Appends "<time> [<category>] <message>\n" as one write, the time in ISO 8601
// whole seconds UTC. Does nothing without a destination; a missing file (and
// its folder) is created. Never fails visibly; callable from any thread.
void writeDiagnosticLog(std::string_view category, std::string_view message);

// An address reduced to scheme and host: "<none>" without an address,
// otherwise "<scheme or ?>://<host or <local>>". Port, user, path, query and
// fragment never appear.
std::string redactedURL(std::optional<std::string_view> url);

}  // namespace quarn
