#include "design/components/VeruSymbols.hpp"

#include "design/SymbolCatalogue.hpp"
#include "design/components/VeruStyleProvider.hpp"

#include <string>

namespace quarn {

GtkIconPaintable* VeruSymbols::lookup(const Gtk::Widget& widget, std::string_view symbol, int pixelSize) {
    VeruStyleProvider::install();
    GtkWidget* w = const_cast<GtkWidget*>(widget.gobj());
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(w));
    const std::string name(SymbolCatalogue::iconName(symbol));
    const std::string fallback(SymbolCatalogue::fallbackIcon());
    const char* fallbacks[] = {fallback.c_str(), nullptr};
    return gtk_icon_theme_lookup_icon(theme, name.c_str(), fallbacks, std::max(1, pixelSize),
                                      gtk_widget_get_scale_factor(w), gtk_widget_get_direction(w),
                                      GTK_ICON_LOOKUP_FORCE_SYMBOLIC);
}

bool VeruSymbols::themeHasIcon(std::string_view iconName) {
    VeruStyleProvider::install();
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    return gtk_icon_theme_has_icon(theme, std::string(iconName).c_str());
}

}  // namespace quarn
