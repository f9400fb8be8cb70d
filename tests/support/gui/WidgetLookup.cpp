/*
 * Searches a widget tree depth first, each parent before its children and siblings in order, so
 * the earliest match in tree order wins.
 */
#include "support/gui/WidgetLookup.hpp"

namespace quarn::test {

GtkWidget* findWidgetByName(GtkWidget* root, std::string_view name) {
    if (!root) return nullptr;
    if (name == gtk_widget_get_name(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findWidgetByName(child, name)) return found;
    }
    return nullptr;
}

}  // namespace quarn::test
