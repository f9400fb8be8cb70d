/*
 * Converts a tab's saved state to and from JSON while keeping user names and passwords in
 * addresses out of what is written. The address loses its user info, and the engine's interaction
 * state, which can't be edited that way, is dropped whole when it is too large or contains such an
 * address. These checks run in toJson; fromJson takes the values as they stand in the file.
 */
#include "windows/TabSnapshot.hpp"

#include "base/Url.hpp"

#include <algorithm>
#include <string_view>

namespace quarn {

namespace {

bool isSchemeCharacter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// Where an authority ends: a path, query or fragment starts, or the text does
// (the engine's strings end with a NUL, and control bytes are never in one).
bool endsAuthority(uint8_t c) {
    return c == '/' || c == '?' || c == '#' || c == '\\' || c <= 0x20 || c == 0x7F;
}

bool isKeepable(const Bytes& state) {
    // The size is tested first, so an oversized state is rejected without being scanned. A state
    // of exactly the maximum size is kept.
    return state.size() <= TabSnapshot::kMaxInteractionStateBytes &&
           !TabSnapshot::interactionStateHasCredentials(state);
}

}  // namespace

bool TabSnapshot::interactionStateHasCredentials(const Bytes& state) {
    constexpr std::string_view kSeparator = "://";
    const std::string_view text(reinterpret_cast<const char*>(state.data()), state.size());
    for (size_t at = text.find(kSeparator); at != std::string_view::npos; at = text.find(kSeparator, at + 1)) {
        // A separator at the very start, or after a byte that can't end a scheme, begins no
        // address; the search resumes one byte further on.
        if (at == 0 || !isSchemeCharacter(static_cast<uint8_t>(text[at - 1]))) continue;
        const auto authority = text.substr(at + kSeparator.size());
        const auto end = std::ranges::find_if(authority, [](char c) { return endsAuthority(static_cast<uint8_t>(c)); });
        if (std::find(authority.begin(), end, '@') != end) return true;
    }
    return false;
}

std::optional<Bytes> TabSnapshot::keepableInteractionState(std::optional<Bytes> state) {
    if (state && !isKeepable(*state)) return std::nullopt;
    return state;
}

std::optional<std::string> TabSnapshot::storableAddress(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    auto parsed = Url::parse(*url);
    // Only an address with credentials is rebuilt from its parsed form. Text that does not parse,
    // or has none, is returned unchanged.
    if (parsed && parsed->hasCredentials()) return parsed->withoutUserInfo().absoluteString();
    return url;
}

TabSnapshot TabSnapshot::fromJson(const Json& j) {
    json::expectObject(j);
    TabSnapshot t;
    t.id = json::required<Uuid>(j, "id");
    t.url = json::optional<std::string>(j, "url");
    t.title = json::required<std::string>(j, "title");
    t.isPinned = json::required<bool>(j, "isPinned");
    t.groupID = json::optional<Uuid>(j, "groupID");
    t.workspaceID = json::optional<Uuid>(j, "workspaceID");
    t.interactionState = json::optional<Bytes, Base64Codec>(j, "interactionState");
    t.openerID = json::optional<Uuid>(j, "openerID");
    return t;
}

Json TabSnapshot::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "url", storableAddress(url));
    json::put(j, "title", title);
    json::put(j, "isPinned", isPinned);
    json::put(j, "groupID", groupID);
    json::put(j, "workspaceID", workspaceID);
    // A state that fails the check only leaves out this key; the tab is still written with its
    // address and title.
    if (interactionState && isKeepable(*interactionState))
        json::put<Bytes, Base64Codec>(j, "interactionState", *interactionState);
    json::put(j, "openerID", openerID);
    return j;
}

}  // namespace quarn
