#pragma once

#include "base/Url.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

// What typed text turned into: an address to open as it is, or the address
// of a search for the text.
struct ResolvedInput {
    enum class Kind { url, search };
    Kind kind;
    Url url;

    bool operator==(const ResolvedInput&) const = default;
};

// The parts of a search engine that resolution reads: the keyword that picks
// it and the address template holding "%s" where the query goes.
struct SearchEngineTerms {
    std::string_view shortcut;
    std::string_view searchTemplate;
};

// The results page of the built-in search service, used when an engine's
// template does not give an address.
inline constexpr std::string_view kFallbackSearchTemplate = "zododezozod://results?q=%s";

// Decides whether typed text is an address or a search. Nothing for blank
// text, or when not even the fallback search address parses. The keyword
// engines are tried in order for "keyword query" text; the first whose
// shortcut matches exactly wins.
std::optional<ResolvedInput> resolveInput(std::string_view text, SearchEngineTerms defaultEngine,
                                          std::span<const SearchEngineTerms> keywordEngines);

// The search address for the text with the engine's template, else with the
// fallback template.
std::optional<Url> searchURL(std::string_view text, std::string_view searchTemplate);

// Percent-escapes everything but letters, marks and numbers of any script and
// "-", ".", "_", "~", as UTF-8 with upper-case hex ("a b" -> "a%20b").
std::string encodeSearchQuery(std::string_view query);

// The lower-cased scheme the text starts with; nothing for "localhost:3000"
// and other host:port text.
std::optional<std::string> explicitScheme(std::string_view text);

// An http or https address for text that looks like a host name with an
// optional port and path (no white space, no scheme).
std::optional<Url> guessWebURL(std::string_view text);

// Web addresses need a host and file addresses a path; other schemes pass.
bool isCompleteAddress(const Url& url);

}  // namespace quarn
