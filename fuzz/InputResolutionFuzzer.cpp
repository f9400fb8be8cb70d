// Typed and pasted address-bar text, and search templates of custom engines. Every
// answer must be an address.

#include "library/InputResolution.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace quarn;

namespace {

void check(const std::optional<Url>& url) {
    if (url && url->absoluteString().empty()) {
        std::fprintf(stderr, "an address without text\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SearchEngineTerms defaultEngine{"s", "https://search.example/?q=%s"};
    const SearchEngineTerms keywordEngines[] = {{"w", "https://wiki.example/wiki/%s"}, {"g", "https://g.example/search?q=%s"}};
    if (auto resolved = resolveInput(text, defaultEngine, keywordEngines)) check(resolved->url);
    // The same text as a custom engine's template.
    check(searchURL("query text", text));
    const SearchEngineTerms custom[] = {{"w", text}};
    if (auto resolved = resolveInput("w query", defaultEngine, custom)) check(resolved->url);
    (void)explicitScheme(text);
    check(guessWebURL(text));
    (void)encodeSearchQuery(text);
    return 0;
}
