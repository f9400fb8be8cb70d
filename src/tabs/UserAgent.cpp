#include "tabs/UserAgent.hpp"

#include <sys/utsname.h>

namespace quarn {

std::string browserUserAgent(std::string_view machine) {
    std::string ua = "Mozilla/5.0 (X11; Linux ";
    ua += machine;
    ua += ") AppleWebKit/605.1.15 (KHTML, like Gecko) ";
    ua += kUserAgentApplicationName;
    return ua;
}

std::string hostMachine() {
    utsname name{};
    if (uname(&name) != 0) return "x86_64";
    return name.machine;
}

}  // namespace quarn
