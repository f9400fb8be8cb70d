// Addresses arrive from pages, links, files and other devices. Parsing must never
// crash, and an address's text must parse back to the same address.

#include "base/Url.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto url = Url::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!url) return 0;
    const auto again = Url::parse(url->absoluteString());
    if (!again || again->absoluteString() != url->absoluteString()) {
        std::fprintf(stderr, "\"%s\" does not parse back to itself\n", url->absoluteString().c_str());
        std::abort();
    }
    (void)url->unicodeHost();
    (void)url->withoutUserInfo();
    (void)url->withoutFragment();
    return 0;
}
