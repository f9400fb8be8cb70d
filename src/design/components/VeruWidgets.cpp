#include "design/components/VeruWidgets.hpp"

#include <gtk/gtk.h>

namespace quarn::VeruWidgets {

void unparentChildren(GtkWidget* container) {
    if (!GTK_IS_WIDGET(container)) return;
    while (GtkWidget* child = gtk_widget_get_first_child(container)) gtk_widget_unparent(child);
}

void unparentPopovers(Gtk::Widget& owner) {
    GtkWidget* self = owner.gobj();
    if (!GTK_IS_WIDGET(self)) return;
    for (GtkWidget* child = gtk_widget_get_first_child(self); child;) {
        GtkWidget* next = gtk_widget_get_next_sibling(child);
        if (GTK_IS_POPOVER(child)) gtk_widget_unparent(child);
        child = next;
    }
}

void unparentChildrenOnDestroy(Gtk::Widget& container) {
    g_signal_connect(container.gobj(), "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) { unparentChildren(widget); }),
                     nullptr);
}

namespace {
constexpr const char* kTooltipKey = "quarn-tooltip";
}

void setTooltip(Gtk::Widget& widget, const std::string& text) {
    GObject* object = G_OBJECT(widget.gobj());
    const bool asked = g_object_get_data(object, kTooltipKey) != nullptr;
    g_object_set_data_full(object, kTooltipKey, g_strdup(text.c_str()), g_free);
    if (!asked)
        g_signal_connect(object, "query-tooltip",
                         G_CALLBACK(+[](GtkWidget* self, int, int, gboolean, GtkTooltip* tooltip, gpointer) -> gboolean {
                             const auto* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(self), kTooltipKey));
                             if (!shown || !*shown) return FALSE;
                             gtk_tooltip_set_text(tooltip, shown);
                             return TRUE;
                         }),
                         nullptr);
    gtk_widget_set_has_tooltip(widget.gobj(), !text.empty());
    if (text.empty())
        gtk_accessible_reset_property(GTK_ACCESSIBLE(object), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    else
        gtk_accessible_update_property(GTK_ACCESSIBLE(object), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(), -1);
}

}  // namespace quarn::VeruWidgets
