#include "views/window/ViewStyle.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gdkmm/display.h>

#include <set>
#include <string>

namespace quarn {

void installViewStyle(std::string_view name, std::string_view css) {
    static std::set<std::string, std::less<>> installed;
    if (installed.contains(name)) return;
    auto display = Gdk::Display::get_default();
    if (!display) return;
    installed.emplace(name);
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(std::string(css));
    // One above the application's own sheet, so a view's rules win over it.
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace quarn
