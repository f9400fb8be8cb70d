#pragma once

#include "startpage/StartPageModel.hpp"
#include "startpage/StartPageTile.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <vector>

namespace quarn {

class AmbientBackground;
class AppEnvironment;
class BrowserTab;
class BrowserWindowState;
class HoverRow;
class PrivateExplanation;
class StartPageCustomizer;
class StartPageSectionsView;
class TransitionSlot;
class VeruSearchField;

// What a tab without an address shows: the brand mark, the title and the
// greeting, a search field that opens typed text in this tab and offers past
// searches, the ambient background the user chose, and the Customize button
// with its popover; in a private window the card about private browsing
// instead of the sections, and no customizing. A dark theme draws the page
// (not the Customize button) in the dark scheme. It reads the window and the
// settings whenever they change and keeps only what is being typed.
class StartPageView : public Gtk::Overlay {
public:
    using Tile = StartPageTile;
    static constexpr int kMaxColumnWidth = 680;

    StartPageView(BrowserWindowState& state, AppEnvironment& environment, std::shared_ptr<BrowserTab> tab);
    ~StartPageView() override;

    StartPageModel& model() { return model_; }

    // The parts, for tests and the views around.
    AmbientBackground& background() { return *background_; }
    // The part drawn in the dark scheme under a dark theme.
    Gtk::Widget& themeScope() { return scope_; }
    Gtk::Widget& titleWidget() { return *title_; }
    // Null while the greeting row is hidden.
    Gtk::Label* greetingLabel() const { return greeting_; }
    // Null when the settings hide the search field.
    VeruSearchField* searchField() const;
    TransitionSlot& pastSearchSlot() { return *pastSlot_; }
    const std::vector<HoverRow*>& pastSearchRows() const { return pastRows_; }
    std::vector<Gtk::Button*> pastSearchButtons() const;
    // Null in a private window.
    Gtk::Button* customizeButton() const { return customize_; }
    Gtk::Popover* customizePopover() const { return popover_; }
    StartPageCustomizer* customizer() const { return customizer_; }
    PrivateExplanation* privateExplanation() const { return explanation_; }
    // Null in a private window.
    StartPageSectionsView* sectionsColumn() const { return sections_; }

    // Opens or closes the Customize popover.
    void toggleCustomize();

private:
    void refresh();
    void refreshGreeting();
    void refreshPastSearches();
    void takeFocusIfSelected();
    Gtk::Widget& buildHeader();
    Gtk::Widget& buildSearchBlock();

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    StartPageModel model_;

    Gtk::Overlay scope_;
    AmbientBackground* background_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_;
    Gtk::Widget* title_ = nullptr;
    Gtk::Box* greetingRow_ = nullptr;
    Gtk::Label* greeting_ = nullptr;
    Gtk::Widget* searchBlock_ = nullptr;
    VeruSearchField* field_ = nullptr;
    TransitionSlot* pastSlot_ = nullptr;
    Gtk::Box* pastList_ = nullptr;
    Gtk::Widget* pastSurface_ = nullptr;
    std::vector<HoverRow*> pastRows_;
    std::vector<std::string> shownQueries_;
    PrivateExplanation* explanation_ = nullptr;
    StartPageSectionsView* sections_ = nullptr;
    Gtk::Button* customize_ = nullptr;
    Gtk::Popover* popover_ = nullptr;
    StartPageCustomizer* customizer_ = nullptr;
    int focusRequests_ = 0;
    sigc::connection buttonGone_;
};

}  // namespace quarn
