#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

class BrowserWindowState;

// A named user agent the sheet's Presets menu offers.
struct UserAgentPreset {
    const char* name;
    const char* text;
};

// What the user-agent sheet of a window does, without its widgets.
class UserAgentModel {
public:
    // The presets after "Default (Quarn Browser)", in menu order.
    static std::span<const UserAgentPreset> presets();

    // The text as it would be stored: white space and line breaks trimmed at both ends.
    static std::string trimmed(std::string_view text);
    // Why the text cannot be applied (a line break or another control
    // character inside it, which never reaches a request); none when it can.
    static std::optional<std::string> problem(std::string_view text);

    // Stores the trimmed text as the custom user agent (applied to every open
    // web view at once), closes the sheet and reloads the window's selected
    // tab. A text with a problem changes nothing and returns false.
    static bool apply(BrowserWindowState& state, std::string_view text);
};

}  // namespace quarn
