/*
 * Turns a symbol name into drawing on a GTK snapshot. The catalogue maps the name to an icon name;
 * one with our own prefix is drawn from parsed vector outlines through cairo, and any other is
 * looked up in the display's icon theme. Parsed outlines stay in a static map, failures included,
 * so each file is read once.
 */
#include "design/components/VeruSymbols.hpp"

#include "design/SymbolCatalogue.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruStyleProvider.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

namespace {

constexpr std::string_view kOwnPrefix = "quarn-";

// Sizes the icon themes we run with ship symbolic bitmaps for.
constexpr int kBitmapSizes[] = {16, 24, 32, 48, 64, 96};

void drawThemeIcon(const Gtk::Widget& widget, GtkSnapshot* snapshot, const std::string& name, double size,
                   const GdkRGBA& color) {
    GtkWidget* w = const_cast<GtkWidget*>(widget.gobj());
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(w));
    // A fractional size is rounded up before the lookup, yet the icon is drawn at the exact size:
    // 16.4 becomes 17, asks the theme for 24 and is scaled down to 16.4.
    const int lookupSize = VeruSymbols::themeLookupSize(std::max(1, static_cast<int>(std::ceil(size))));
    GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(theme, name.c_str(), nullptr, lookupSize,
                                                        gtk_widget_get_scale_factor(w), gtk_widget_get_direction(w),
                                                        GTK_ICON_LOOKUP_FORCE_SYMBOLIC);
    if (!icon) return;
    // A symbolic icon can use separate foreground, error, warning and success colours; giving all
    // four the same value keeps it in one colour.
    const GdkRGBA colors[4] = {color, color, color, color};
    gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon), GDK_SNAPSHOT(snapshot), size, size, colors, 4);
    g_object_unref(icon);
}

}  // namespace

const VectorImage* VeruSymbols::ownDrawing(std::string_view iconName) {
    if (!iconName.starts_with(kOwnPrefix)) return nullptr;
    // A name that failed is stored as an empty optional, so it is neither read nor reported again.
    // Map nodes do not move and nothing is erased, so the returned pointers stay valid as entries
    // are added. The transparent comparison allows a search by string_view without building a
    // string.
    static std::map<std::string, std::optional<VectorImage>, std::less<>> read;
    if (auto found = read.find(iconName); found != read.end()) return found->second ? &*found->second : nullptr;
    VeruStyleProvider::install();
    const std::string path =
        std::string(VeruStyleProvider::iconResourcePath) + "/scalable/actions/" + std::string(iconName) + ".svg";
    std::optional<VectorImage> drawing;
    GError* error = nullptr;
    if (GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error)) {
        gsize length = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &length));
        // The view points into `bytes`, so parsing has to finish before the unref below.
        auto parsed = VectorImage::parse(std::string_view(data, length));
        if (parsed) drawing = std::move(*parsed);
        else g_warning("Symbol %s cannot be drawn: %s", path.c_str(), parsed.error().c_str());
        g_bytes_unref(bytes);
    } else {
        g_warning("Symbol %s cannot be read: %s", path.c_str(), error->message);
        g_error_free(error);
    }
    auto& kept = read.emplace(std::string(iconName), std::move(drawing)).first->second;
    return kept ? &*kept : nullptr;
}

// Relies on the sizes being in ascending order: 17 gives 24, 96 gives 96, and 200 falls through to
// the last, 96.
int VeruSymbols::themeLookupSize(int pixels) {
    for (int size : kBitmapSizes)
        if (size >= pixels) return size;
    return std::end(kBitmapSizes)[-1];
}

void VeruSymbols::draw(const Gtk::Widget& widget, GtkSnapshot* snapshot, std::string_view symbol, double size,
                       const GdkRGBA& color) {
    if (size <= 0) return;
    VeruStyleProvider::install();
    std::string name(SymbolCatalogue::iconName(symbol));
    const bool own = name.starts_with(kOwnPrefix);
    if (!own && !themeHasIcon(name)) name = SymbolCatalogue::fallbackIcon();
    // The prefix is tested again because the fallback may have replaced the name, and the new name
    // decides the route.
    if (!name.starts_with(kOwnPrefix)) {
        drawThemeIcon(widget, snapshot, name, size, color);
        return;
    }
    const VectorImage* drawing = ownDrawing(name);
    if (!drawing) return;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(size), static_cast<float>(size));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    VeruDrawing::vectorImage(cr, *drawing, 0, 0, size, size,
                             Rgba{color.red, color.green, color.blue, color.alpha});
    cairo_destroy(cr);
}

bool VeruSymbols::themeHasIcon(std::string_view iconName) {
    VeruStyleProvider::install();
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // The copy supplies the terminating null that a string_view does not promise.
    return gtk_icon_theme_has_icon(theme, std::string(iconName).c_str());
}

}  // namespace quarn
