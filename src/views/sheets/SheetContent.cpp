#include "views/sheets/SheetContent.hpp"

#include "views/sheets/BookmarkEditor.hpp"
#include "views/sheets/ClearHistorySheet.hpp"
#include "views/sheets/SaveSessionSheet.hpp"
#include "views/sheets/UserAgentSheet.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/BrowserRootLayout.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>

namespace quarn {

SheetContent::SheetContent(BrowserWindowState& state, AppEnvironment& environment, Gtk::Widget& anchor)
    : state_(state), environment_(environment), anchor_(anchor) {
    sheetChanged_ = state_.sheet.signalChanged().connect([this](OverlaySheet) { refresh(); });
}

SheetContent::~SheetContent() {
    sheetChanged_.disconnect();
    if (!window_) return;
    // The browser window goes, and its sheet with it: whatever the sheet was
    // editing is forgotten as when the sheet is dismissed.
    BrowserRootLayout::sheetDismissed(state_);
    view_ = nullptr;
    window_.reset();
}

void SheetContent::refresh() {
    close();
    if (state_.sheet() != OverlaySheet::none) open();
}

void SheetContent::open() {
    SheetView* view = nullptr;
    switch (state_.sheet()) {
        case OverlaySheet::none: return;
        case OverlaySheet::bookmarkEditor: view = Gtk::make_managed<BookmarkEditor>(state_); break;
        case OverlaySheet::clearHistory: view = Gtk::make_managed<ClearHistorySheet>(state_); break;
        case OverlaySheet::saveSession: view = Gtk::make_managed<SaveSessionSheet>(state_, environment_); break;
        case OverlaySheet::userAgent: view = Gtk::make_managed<UserAgentSheet>(state_); break;
    }

    window_ = std::make_unique<Gtk::Window>();
    window_->set_name("sheet-window");
    window_->set_modal(true);
    window_->set_resizable(false);
    if (auto* parent = dynamic_cast<Gtk::Window*>(anchor_.get_root())) window_->set_transient_for(*parent);
    window_->set_child(*view);
    view_ = view;
    if (view->returnActivatesDefault()) window_->set_default_widget(view->defaultButton());

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape || !view_) return false;
            view_->cancelButton().activate();
            return true;
        },
        false);
    window_->add_controller(keys);
    // The window manager's close is the system's dismissal; the window goes
    // when the state names no sheet any more.
    window_->signal_close_request().connect(
        [this] {
            BrowserRootLayout::sheetDismissed(state_);
            return true;
        },
        false);

    window_->present();
    view->initialFocus().grab_focus();
}

void SheetContent::close() {
    if (!window_) return;
    view_ = nullptr;
    window_->hide();
    // Often called from a button of the sheet itself: the window is deleted
    // once that handler has returned.
    std::shared_ptr<Gtk::Window> closing(window_.release());
    Glib::signal_idle().connect_once([closing] {});
}

}  // namespace quarn
