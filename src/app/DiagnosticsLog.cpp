/*
 * Appends timestamped lines to a file chosen at run time, and cuts addresses down to what a log
 * line may hold. The setter and the writer share one process-wide state and take its mutex, so a
 * change of destination falls between two lines, not inside one. The writer opens and closes the
 * file for each line and keeps no descriptor between calls. The address helper is plain string
 * work and touches none of that state.
 */
#include "app/DiagnosticsLog.hpp"

#include "base/Dates.hpp"
#include "base/Files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace quarn {

namespace {

struct LogState {
    std::mutex lock;  // guards `destination` and every write to the file
    std::optional<std::filesystem::path> destination;
};

LogState& state() {
    // Built on first use, which the language makes thread-safe, so logging does not depend on the
    // order of static initialisation.
    static LogState s;
    return s;
}

bool isSchemeChar(char c, bool first) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

void setDiagnosticLogDestination(std::optional<std::filesystem::path> file) {
    std::lock_guard lock(state().lock);
    state().destination = std::move(file);
}

void writeDiagnosticLog(std::string_view category, std::string_view message) {
    auto& s = state();
    std::lock_guard lock(s.lock);
    if (!s.destination) return;
    std::string line = formatISO8601(std::chrono::system_clock::now());
    line += " [";
    line += category;
    line += "] ";
    line += message;
    line += '\n';

    // Without O_CREAT a missing file fails with ENOENT and takes the path below, which also
    // creates the folder.
    int fd = ::open(s.destination->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        std::string_view rest = line;
        while (!rest.empty()) {
            ssize_t n = ::write(fd, rest.data(), rest.size());
            // A signal came before any byte was written, so the same bytes are tried again; a
            // short write goes on with the rest.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            rest.remove_prefix(static_cast<size_t>(n));
        }
        ::close(fd);
        return;
    }
    // Only a missing file is created anew: replacing a file that exists but
    // cannot be opened would throw away every line already in it.
    if (errno != ENOENT) return;
    files::createParentFolders(*s.destination);
    files::writeAtomically(*s.destination, line);
}

std::string redactedURL(std::optional<std::string_view> url) {
    if (!url) return "<none>";
    // Generic URI split: scheme ":" [ "//" authority ] … ; anything without a
    // valid scheme is a relative reference (no scheme, no host).
    std::string_view text = *url;
    std::string scheme;
    // Whichever delimiter comes first decides: in "a/b:c" the slash does, so the colon ends no
    // scheme.
    size_t colon = text.find_first_of(":/?#");
    if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
        bool valid = true;
        for (size_t i = 0; i < colon; ++i) valid = valid && isSchemeChar(text[i], i == 0);
        if (valid) {
            scheme = text.substr(0, colon);
            text.remove_prefix(colon + 1);
        }
    }
    std::string host;
    if (text.starts_with("//")) {
        // With no delimiter, npos minus 2 is still longer than the text, and substr stops at the
        // end.
        auto authority = text.substr(2, text.find_first_of("/?#", 2) - 2);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        if (authority.starts_with('[')) {
            // An IPv6 host has colons of its own, so the bracket ends it: "[::1]:80" gives "::1".
            auto close = authority.find(']');
            if (close != std::string_view::npos) host = authority.substr(1, close - 1);
        } else {
            host = authority.substr(0, authority.find(':'));
        }
    }
    return (scheme.empty() ? std::string("?") : scheme) + "://" + (host.empty() ? std::string("<local>") : host);
}

}  // namespace quarn
