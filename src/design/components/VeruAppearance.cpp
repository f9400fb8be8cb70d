/*
 * Marks widgets as colour-scheme scopes through CSS classes and finds the scheme that applies to a
 * widget. A single watcher caches the system scheme and emits a signal when it changes; following
 * scopes hold a connection to that signal as data on their GObject. Forcing or clearing a scope
 * drops this connection before changing the classes. Self-drawing widgets ask schemeOf(), which
 * reads the same classes, so a change must also redraw the subtree.
 */
#include "design/components/VeruAppearance.hpp"

#include "design/VeruStyleSheet.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace quarn {

namespace {

// The object-data key under which a following widget keeps its signal connection; there is at most
// one per widget.
constexpr const char* kFollowKey = "quarn-veru-follow-system";

bool themeNameIsDark(GtkSettings* settings) {
    gchar* name = nullptr;
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    std::string text = name ? name : "";
    g_free(name);
    // The cast to unsigned char matters: tolower is undefined for negative values, which plain
    // char can give for non-ASCII bytes. A name ending in "-Dark" matches after lowering.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.ends_with("-dark") || text.ends_with(":dark");
}

// Watches the system's preference once per process and tells the scopes that follow it.
class SystemSchemeWatcher {
public:
    // Built on first use. Libadwaita has to be initialised before that for its style manager's
    // changes to be heard, since the constructor connects to it just once.
    static SystemSchemeWatcher& instance() {
        static SystemSchemeWatcher watcher;
        return watcher;
    }

    ColorScheme scheme() const { return scheme_; }
    sigc::signal<void(ColorScheme)> changed;

private:
    SystemSchemeWatcher() {
        if (GtkSettings* settings = gtk_settings_get_default()) {
            for (const char* signal : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
                g_signal_connect_swapped(settings, signal, G_CALLBACK(+[](SystemSchemeWatcher* self) { self->refresh(); }), this);
            }
        }
        if (adw_is_initialized()) {
            g_signal_connect_swapped(adw_style_manager_get_default(), "notify::dark",
                                     G_CALLBACK(+[](SystemSchemeWatcher* self) { self->refresh(); }), this);
        }
        scheme_ = read();
    }

    static ColorScheme read() {
        // The style manager, when in use, decides alone; the GTK settings are read just without
        // it.
        if (adw_is_initialized()) {
            return adw_style_manager_get_dark(adw_style_manager_get_default()) ? ColorScheme::dark : ColorScheme::light;
        }
        GtkSettings* settings = gtk_settings_get_default();
        // Without settings, as when there is no default display, the answer is light.
        if (!settings) return ColorScheme::light;
        gboolean preferDark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, nullptr);
        return preferDark || themeNameIsDark(settings) ? ColorScheme::dark : ColorScheme::light;
    }

    void refresh() {
        const ColorScheme now = read();
        // Several notifications can report one change; comparing with the cached scheme emits the
        // signal once. The cache is updated first, so listeners that call systemScheme() get the
        // new value.
        if (now == scheme_) return;
        scheme_ = now;
        changed.emit(now);
    }

    ColorScheme scheme_ = ColorScheme::light;
};

// Queues each descendant too, because GTK can reuse the cached drawing of a child that was not
// itself invalidated.
void queueDrawTree(GtkWidget* widget) {
    gtk_widget_queue_draw(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        queueDrawTree(child);
    }
}

// Works on the C object: a scope that follows the system is updated from a signal
// that may outlive the C++ wrapper, never the GObject (its data disconnects it).
void setScopeClasses(GtkWidget* widget, ColorScheme scheme) {
    // The opposite class is removed so that a scope never ends up with both scheme classes, which
    // schemeOf() would read as dark.
    const ColorScheme other = scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
    gtk_widget_add_css_class(widget, std::string(VeruStyleSheet::scopeClass).c_str());
    gtk_widget_remove_css_class(widget, std::string(VeruStyleSheet::schemeClass(other)).c_str());
    gtk_widget_add_css_class(widget, std::string(VeruStyleSheet::schemeClass(scheme)).c_str());
    queueDrawTree(widget);
}

void stopFollowing(Gtk::Widget& widget) {
    // Overwriting the data with null runs its destroy notify; on a widget that follows nothing
    // this does nothing.
    g_object_set_data(G_OBJECT(widget.gobj()), kFollowKey, nullptr);  // the destroy notify disconnects
}

}  // namespace

ColorScheme VeruAppearance::systemScheme() { return SystemSchemeWatcher::instance().scheme(); }

sigc::signal<void(ColorScheme)>& VeruAppearance::signalSystemSchemeChanged() { return SystemSchemeWatcher::instance().changed; }

void VeruAppearance::followSystem(Gtk::Widget& widget) {
    GtkWidget* w = widget.gobj();
    setScopeClasses(w, systemScheme());
    // On the heap because object data stores a bare pointer; the destroy notify below disconnects
    // and deletes it.
    auto* connection = new sigc::connection(
        signalSystemSchemeChanged().connect([w](ColorScheme scheme) { setScopeClasses(w, scheme); }));
    // Runs when the widget is finalized or the key is overwritten. Calling followSystem() twice
    // therefore drops the earlier connection instead of doubling it.
    g_object_set_data_full(G_OBJECT(widget.gobj()), kFollowKey, connection, [](gpointer data) {
        auto* c = static_cast<sigc::connection*>(data);
        c->disconnect();
        delete c;
    });
}

void VeruAppearance::force(Gtk::Widget& widget, ColorScheme scheme) {
    // Has to stop following, or the next system change would replace the forced scheme.
    stopFollowing(widget);
    setScopeClasses(widget.gobj(), scheme);
}

void VeruAppearance::clear(Gtk::Widget& widget) {
    stopFollowing(widget);
    widget.remove_css_class(std::string(VeruStyleSheet::scopeClass));
    widget.remove_css_class(std::string(VeruStyleSheet::schemeClass(ColorScheme::light)));
    widget.remove_css_class(std::string(VeruStyleSheet::schemeClass(ColorScheme::dark)));
    // The subtree may now take its scheme from an outer scope or the system, so it is drawn again.
    queueDrawSubtree(widget);
}

ColorScheme VeruAppearance::schemeOf(const Gtk::Widget& widget) {
    const std::string scope(VeruStyleSheet::scopeClass);
    const std::string dark(VeruStyleSheet::schemeClass(ColorScheme::dark));
    // Walks from the widget up to the root, so the first scope met is the innermost. A light scope
    // inside a dark window gives light.
    for (GtkWidget* w = const_cast<GtkWidget*>(widget.gobj()); w; w = gtk_widget_get_parent(w)) {
        if (gtk_widget_has_css_class(w, scope.c_str())) {
            // A scope without the dark class counts as light.
            return gtk_widget_has_css_class(w, dark.c_str()) ? ColorScheme::dark : ColorScheme::light;
        }
    }
    return systemScheme();
}

void VeruAppearance::queueDrawSubtree(Gtk::Widget& widget) { queueDrawTree(widget.gobj()); }

}  // namespace quarn
