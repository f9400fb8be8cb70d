// Block lists are downloaded from third parties: hosts files and filter lists of any
// size and shape. Every host the parser gives must be blockable, once, in order.

#include "tabs/BlockListParser.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto hosts = parseBlockList(std::string_view(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (!isBlockableHost(hosts[i]) || (i > 0 && !(hosts[i - 1] < hosts[i]))) {
            std::fprintf(stderr, "unexpected host in the result: \"%s\"\n", hosts[i].c_str());
            std::abort();
        }
    }
    return 0;
}
