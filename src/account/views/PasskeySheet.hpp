#pragma once

#include "account/PasskeyPrompt.hpp"

#include <gtkmm/window.h>

#include <memory>
#include <vector>

namespace Gtk {
class Box;
class Button;
class Entry;
class Label;
class ListBox;
}  // namespace Gtk

namespace quarn {

class SheetView;
class VeruProgressIndicator;

// The passkey sheet: a window-modal dialog transient for the anchor window.
// To create a passkey it offers "Save on This Computer" and "Use a Security
// Key"; to sign in, the passkeys of this computer by user name and "Use a
// Security Key". Choosing a passkey of this computer here is its user
// verification. Escape, Cancel and closing the window cancel.
class PasskeySheet final : public PasskeyPrompt {
public:
    PasskeySheet(Gtk::Window& anchor, Purpose purpose, Handlers handlers);
    ~PasskeySheet() override;

    void showPasskeys(const std::vector<KeyringPasskeyAuthenticator::Passkey>& passkeys) override;
    void showWorking(bool securityKey) override;
    void askForPin(bool retry) override;
    void close() override;

    Gtk::Window& window() { return *window_; }

private:
    void cancel();
    void chooseSelectedPasskey();
    void choosePasskey(int index);
    void setChoicesEnabled(bool enabled);

    Purpose purpose_;
    Handlers handlers_;
    bool closed_ = false;
    std::unique_ptr<Gtk::Window> window_;
    SheetView* content_ = nullptr;
    Gtk::Label* message_ = nullptr;
    VeruProgressIndicator* spinner_ = nullptr;
    Gtk::ListBox* list_ = nullptr;
    Gtk::Button* securityKey_ = nullptr;
    Gtk::Box* pinRow_ = nullptr;
    Gtk::Entry* pin_ = nullptr;
    Gtk::Button* pinContinue_ = nullptr;
    std::vector<Bytes> listed_;
    std::vector<sigc::connection> connections_;
};

}  // namespace quarn
