#pragma once

#include "base/Scheduler.hpp"
#include "canvas/CanvasHost.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/messagedialog.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <vector>

namespace quarn {

class CanvasBoardSurface;
class CanvasCardList;
class CanvasController;
class VeruIconButton;
class VeruSearchField;
class VeruSymbolView;

// The canvas screen of a window: a header row (the board menu, the search
// field or in a narrow screen the list/surface toggle, the Add menu and
// Done), a hairline, and the body: the board surface, or the card list while
// the screen is compact and the surface is not asked for. It also presents
// the rename and delete alerts. Every change goes through the controller;
// the window is reached only through the host. Leaving the screen writes the
// board at once.
class CanvasBoardView : public Gtk::Box {
public:
    // Narrower than this the screen is compact: the card list replaces the
    // surface. A browser window at its narrowest gives the screen about 770.
    static constexpr int kCompactWidth = 800;

    // `initialWidth` is the width the screen is expected to get, when known,
    // so that its first frame already has the right body.
    CanvasBoardView(std::shared_ptr<CanvasController> controller, CanvasHost host, Scheduler& scheduler,
                    std::optional<int> initialWidth = std::nullopt);
    ~CanvasBoardView() override;

    CanvasController& controller() const { return *controller_; }
    const CanvasHost& host() const { return host_; }
    bool isCompact() const { return compact_; }
    bool showsMapOnPhone() const { return showsMapOnPhone_; }
    void setShowsMapOnPhone(bool shows);

    // The screen is going away: writes the board at once.
    void leave();

    Gtk::MenuButton& boardMenu() { return *boardMenu_; }
    Gtk::MenuButton& addMenu() { return *addMenu_; }
    Gtk::Button& doneButton() { return *done_; }
    Gtk::Label& boardName() { return *boardName_; }
    VeruSymbolView* syncSymbol() const { return syncSymbol_; }
    // The menus' contents as they are now (the Add menu is built when it opens;
    // the board menu is null until first opened).
    Glib::RefPtr<Gio::Menu> boardMenuModel() const { return boardMenuModel_; }
    Glib::RefPtr<Gio::Menu> addMenuModel() const { return addMenuModel_; }
    // Actions of the group "canvas" behind the menus.
    Glib::RefPtr<Gio::SimpleActionGroup> actions() const { return actions_; }
    // The search field of the header (regular) or the toggle (compact).
    VeruSearchField* searchField() const { return search_; }
    VeruIconButton* viewToggle() const { return toggle_; }
    CanvasBoardSurface* surface() const { return surface_; }
    CanvasCardList* cardList() const { return list_; }
    Gtk::MessageDialog* renameDialog() const { return renameDialog_.get(); }
    Gtk::Entry* renameEntry() const { return renameEntry_; }
    Gtk::MessageDialog* deleteDialog() const { return deleteDialog_.get(); }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void buildActions();
    void buildHeader();
    void rebuildBoardMenu();
    void rebuildAddMenu();
    void refreshBoardLabel();
    void updateLayout();
    void presentRename();
    void presentDelete();
    void closeDialog(std::unique_ptr<Gtk::MessageDialog>& dialog);
    void paste();
    void done();

    std::shared_ptr<CanvasController> controller_;
    CanvasHost host_;
    Scheduler& scheduler_;
    bool compact_ = false;
    // Read by a capture that arrives after the screen has gone.
    std::shared_ptr<bool> compactFlag_ = std::make_shared<bool>(false);
    bool showsMapOnPhone_ = false;
    bool left_ = false;
    std::optional<CanvasHost::Page> menuPage_;  // the page the Add menu was built for

    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::Menu> boardMenuModel_;
    std::string boardMenuShown_;  // what the board menu was last built from
    Glib::RefPtr<Gio::Menu> addMenuModel_;
    Gtk::Box* header_ = nullptr;
    Gtk::MenuButton* boardMenu_ = nullptr;
    Gtk::Label* boardName_ = nullptr;
    VeruSymbolView* syncSymbol_ = nullptr;
    Gtk::Box* middle_ = nullptr;  // holds the search field or the toggle
    VeruSearchField* search_ = nullptr;
    VeruIconButton* toggle_ = nullptr;
    Gtk::MenuButton* addMenu_ = nullptr;
    Gtk::Button* done_ = nullptr;
    Gtk::Box* body_ = nullptr;
    CanvasBoardSurface* surface_ = nullptr;
    CanvasCardList* list_ = nullptr;
    std::unique_ptr<Gtk::MessageDialog> renameDialog_;
    Gtk::Entry* renameEntry_ = nullptr;
    std::unique_ptr<Gtk::MessageDialog> deleteDialog_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    sigc::connection layoutIdle_;
    std::vector<sigc::connection> connections_;
};

}  // namespace quarn
