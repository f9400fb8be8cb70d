#pragma once

#include "tabs/PermissionPrompt.hpp"

#include <string>

namespace quarn {

// The banner that asks whether a page may use the camera or the microphone:
// its texts, the "Remember for this site" box, and the two answers. The
// prompt is answered once; later presses do nothing.
class PermissionBannerModel {
public:
    explicit PermissionBannerModel(PermissionPrompt prompt);

    // "video.fill" when the camera is asked for, else "mic.fill".
    static std::string symbol(const PermissionPrompt& prompt);
    // "<host> wants to use your camera and microphone"; "This page" stands
    // for an empty host.
    static std::string title(const PermissionPrompt& prompt);
    static std::string detail();
    static std::string rememberLabel();

    const PermissionPrompt& prompt() const { return prompt_; }
    bool remember = false;

    void allow() { answer(true); }
    void deny() { answer(false); }
    // Escape is the banner's cancel action.
    void escape() { deny(); }
    bool isAnswered() const { return answered_; }

private:
    void answer(bool allow);

    PermissionPrompt prompt_;
    bool answered_ = false;
};

}  // namespace quarn
