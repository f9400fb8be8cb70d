#pragma once

#include "sync/SyncCrypto.hpp"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/printoperation.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <functional>
#include <string>

namespace quarn {

class VeruSymbolView;

// Shows a newly made recovery key once: modal over the settings window, the
// key selectable, Copy, "Save or Print…", and Done once the user confirmed
// that the key was kept. Nothing else ends it: Escape, its close button and
// closing the window under it are refused, so the only copy of the key is
// never dropped unseen.
class RecoveryKitSheet : public Gtk::Window {
public:
    static constexpr int kWidth = 520;

    // `done` runs when Done is pressed; the owner then closes the sheet.
    RecoveryKitSheet(Gtk::Window& parent, const SyncCrypto::RecoveryKit& kit, std::function<void()> done);
    ~RecoveryKitSheet() override;

    // Closes the sheet for good (the owner's side of Done).
    void finish();

    const std::string& keyText() const { return keyText_; }
    bool copied() const { return copied_; }
    Gtk::Button& copyButton() { return *copy_; }
    Gtk::Button& doneButton() { return *done_; }
    Gtk::CheckButton& savedToggle() { return *saved_; }
    Gtk::MenuButton& shareButton() { return *share_; }

    // The actions of "Save or Print…".
    void saveAsTextFile();
    void print();

private:
    void copyKey();

    std::string keyText_;
    std::function<void()> doneAction_;
    bool copied_ = false;
    bool finishing_ = false;
    Gtk::Button* copy_ = nullptr;
    Gtk::Label* copyLabel_ = nullptr;
    VeruSymbolView* copySymbol_ = nullptr;
    Gtk::MenuButton* share_ = nullptr;
    Gtk::CheckButton* saved_ = nullptr;
    Gtk::Button* done_ = nullptr;
    sigc::connection parentClose_;
    Glib::RefPtr<Gtk::PrintOperation> printing_;
};

}  // namespace quarn
