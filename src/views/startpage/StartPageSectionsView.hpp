#pragma once

#include "startpage/StartPageActions.hpp"
#include "startpage/StartPageSections.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popovermenu.h>
#include <giomm/simpleactiongroup.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarn {

class AppEnvironment;
class BrowserTab;
class BrowserWindowState;
struct RowMenuItem;

// The face of a site tile: the cached icon (or the title's first letter), the
// title and the host (or the whole address when it has none).
class SiteTile : public Gtk::Box {
public:
    SiteTile(const std::string& title, const std::string& url, Glib::RefPtr<Gdk::Paintable> icon);
    // The second line: the host, else the address text.
    static std::string secondLine(const std::string& url);
};

// A plain button whose secondary click opens a menu of the items read when it
// opens; each item runs after the menu has closed (it may take the button away).
class ContextMenuButton : public Gtk::Button {
public:
    using Items = std::function<std::vector<RowMenuItem>()>;
    explicit ContextMenuButton(Items items);
    ~ContextMenuButton() override;

    std::vector<RowMenuItem> menuItems() const;
    // Runs the item with this title as choosing it does; whether there was one.
    bool chooseMenuItem(const std::string& title) const;
    Gtk::PopoverMenu* menu() const { return popover_; }
    void openMenu(double x, double y);

private:
    Items items_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::PopoverMenu* popover_ = nullptr;
};

// The column of sections below the start page's search field. It is built
// again, once per main-loop turn, whenever a value it read may have changed:
// the settings, the synchronised library, the window's history, bookmarks,
// workspaces and closed tabs, the account, the blocker's rules and the sync phase.
class StartPageSectionsView : public Gtk::Box {
public:
    static constexpr int kSpacing = 28;
    static constexpr int kMaxWidth = 680;

    StartPageSectionsView(BrowserWindowState& state, AppEnvironment& environment, std::shared_ptr<BrowserTab> tab);
    ~StartPageSectionsView() override;

    // Builds the column now from fresh data.
    void rebuild();
    // Asks for one rebuild at the next turn of the main loop.
    void scheduleRebuild();

    // What the column shows, for tests.
    const std::vector<StartPageSection>& sections() const { return sections_; }
    // The frame of a section, null when it is not shown.
    Gtk::Widget* frameOf(StartPageSection::Kind kind) const;
    StartPageActions& actions() { return actions_; }
    // How many times the column has been built.
    int buildCount() const { return buildCount_; }

private:
    Gtk::Widget& build(const StartPageSection& section);
    Gtk::Widget& tileSection(const StartPageSection& section);
    Gtk::Widget& tileButton(const StartPageTile& tile);
    Gtk::Widget& handoffs(const StartPageSection& section);
    Gtk::Widget& workspaces(const StartPageSection& section);
    Gtk::Widget& searches(const StartPageSection& section);
    Gtk::Widget& devices(const StartPageSection& section);
    Gtk::Widget& sessions(const StartPageSection& section);
    Gtk::Widget& readingList(const StartPageSection& section);
    Gtk::Widget& closedTabs(const StartPageSection& section);
    Gtk::Widget& privacyCard(const StartPageSection& section);
    Gtk::Widget& privacyNote(const StartPageSection& section);

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    StartPageActions actions_;
    std::vector<StartPageSection> sections_;
    std::vector<std::pair<StartPageSection::Kind, Gtk::Widget*>> frames_;
    // What each shown tile frame was built from: a frame whose tiles, title and
    // cached icons are unchanged is kept by the next build (the favorites alone
    // may be hundreds of tiles).
    struct TileFrame {
        StartPageSection::Kind kind;
        std::string title;
        std::vector<StartPageTile> tiles;
        std::vector<bool> hasIcon;
        Gtk::Widget* frame = nullptr;
        bool operator==(const TileFrame& other) const {
            return kind == other.kind && title == other.title && tiles == other.tiles && hasIcon == other.hasIcon;
        }
    };
    std::vector<TileFrame> tileFrames_;
    int buildCount_ = 0;
    sigc::connection pending_;
    std::vector<sigc::connection> watching_;
};

}  // namespace quarn
