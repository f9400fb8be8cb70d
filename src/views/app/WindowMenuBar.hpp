#pragma once

#include <giomm/menu.h>
#include <giomm/menumodel.h>
#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <vector>

namespace Gtk {
class PopoverMenuBar;
class Window;
}  // namespace Gtk

namespace quarn {

// A window's menu bar over a menu model (the application's menu bar), as
// GTK's own, but cheap until used: GTK makes every menu's widgets with the
// bar, while this bar shows the menus' titles at once and makes their
// entries when the user first opens a menu — a press on the bar, or F10 in
// the window (see handleMenuKeyIn). From then on the menus follow the model.
// Each menu shows the same entries, sections and attributes as the model's,
// and its actions resolve as before. Main thread only.
class WindowMenuBar : public Gtk::Box {
public:
    WindowMenuBar();
    ~WindowMenuBar() override;

    // The menus to show; none leaves the bar empty.
    void setModel(const Glib::RefPtr<Gio::MenuModel>& model);
    const Glib::RefPtr<Gio::MenuModel>& model() const { return source_; }

    // Makes the menus' entries now (once).
    void build();
    bool isBuilt() const { return built_; }

    // F10 in `window` opens the bar's first menu, making the entries first.
    // Turns GTK's own handling of the key off: it would open an empty menu.
    void handleMenuKeyIn(Gtk::Window& window);

    // What the bar shows: the model's menus by title, their entries once built.
    Glib::RefPtr<Gio::MenuModel> shownModel() const { return shown_; }
    Gtk::PopoverMenuBar& bar() { return *bar_; }

private:
    void showTitles();
    void fill(size_t index);

    Gtk::PopoverMenuBar* bar_;
    Glib::RefPtr<Gio::MenuModel> source_;
    Glib::RefPtr<Gio::Menu> shown_;
    // One per menu of the model: what its popover shows.
    std::vector<Glib::RefPtr<Gio::Menu>> menus_;
    std::vector<sigc::connection> sourceConnections_;
    bool built_ = false;
};

}  // namespace quarn
