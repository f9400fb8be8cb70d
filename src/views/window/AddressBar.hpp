#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/revealer.h>

#include <memory>
#include <vector>

namespace quarn {

class AddressBarModel;
class AppEnvironment;
class BrowserTab;
class BrowserWindowState;
class VeruField;
class VeruIconButton;
class VeruProgressIndicator;
class VeruSymbolView;

// The window's address-and-search field. Idle, it shows where the selected
// tab is (the query of a results page, the site and path, or the full
// address) with the security indicator, the zoom badge and the bookmark star;
// focused, it is a plain text field whose text drives the window's
// address-bar model, and so the suggestion list under it. Arrows move the
// highlighted suggestion, Return opens (Alt+Return in a new tab), Escape
// closes the list and then ends editing. Losing the focus always resets the
// model.
class AddressBar : public Gtk::Box {
public:
    AddressBar(BrowserWindowState& state, AppEnvironment& environment, AddressBarModel& model);
    ~AddressBar() override;

    // The editable field; the suggestion list is placed under it.
    Gtk::Entry& field() { return *field_; }
    bool isFocused() const { return focused_; }

    // The parts drawn around the text.
    Gtk::Label& idleLabel() { return *idleLabel_; }
    Gtk::Button& securityIndicator() { return *indicator_; }
    VeruSymbolView& indicatorSymbol() { return *indicatorSymbol_; }
    Gtk::Popover& pageInfoPopover();
    Gtk::Button& pageInfoButton() { return *pageInfoButton_; }
    Gtk::Button& zoomBadge() { return *zoomBadge_; }
    VeruIconButton& bookmarkStar() { return *star_; }
    Gtk::Revealer& loadingLine() { return *loadingReveal_; }
    VeruField& surface() { return *surface_; }

    // Emitted once the bar has been laid out at its editing or idle height,
    // so that what is placed under it can follow.
    sigc::signal<void()>& signalFrameChanged() { return frameChanged_; }

private:
    void buildPopover();
    void followFocusWidget();
    void focusChanged(bool focused);
    void textChanged();
    void selectAll();
    bool keyPressed(guint key, Gdk::ModifierType modifiers);
    void submit(bool newTab);
    void escape();
    // Gives the keyboard to the page (the window itself without one).
    void leaveField();
    void pageFocusRequested();
    void pressIndicator();
    void choosePageInformation();

    void followSelectedTab();
    void followPageZoom();
    void refresh();
    void refreshIdleLabel(const std::shared_ptr<BrowserTab>& tab);
    void refreshIndicator(const std::shared_ptr<BrowserTab>& tab);
    void refreshPopover(const std::shared_ptr<BrowserTab>& tab);
    void refreshAccessories(const std::shared_ptr<BrowserTab>& tab);
    void refreshLoadingLine(const std::shared_ptr<BrowserTab>& tab);

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    AddressBarModel& model_;

    bool focused_ = false;
    bool writingField_ = false;
    bool showsWarnings_ = false;

    VeruField* surface_;
    Gtk::Overlay* frame_;
    Gtk::Button* indicator_;
    VeruSymbolView* indicatorSymbol_;
    Gtk::Entry* field_;
    Gtk::Label* idleLabel_;
    Gtk::Box* accessories_;
    Gtk::Button* zoomBadge_;
    Gtk::Label* zoomText_;
    VeruIconButton* star_;
    Gtk::Revealer* loadingReveal_;
    VeruProgressIndicator* loadingLine_;

    // Parented to the bar, pointing at the indicator.
    Gtk::Popover* popover_ = nullptr;
    VeruSymbolView* popoverSymbol_ = nullptr;
    Gtk::Label* popoverTitle_ = nullptr;
    Gtk::Label* popoverHost_ = nullptr;
    Gtk::Box* popoverWarnings_ = nullptr;
    Gtk::Button* pageInfoButton_ = nullptr;

    sigc::connection focusWidgetConnection_;
    sigc::signal<void()> frameChanged_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    std::vector<sigc::connection> tabConnections_;
    sigc::connection zoomConnection_;
};

}  // namespace quarn
