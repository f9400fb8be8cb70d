#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string_view>
#include <vector>

namespace quarn::test {

// The first widget in the subtree of `root` (itself included) whose widget name is
// `name`; accessibility identifiers are widget names.
GtkWidget* findWidgetByName(GtkWidget* root, std::string_view name);

// Every widget of the subtree (itself included) that is a T, in tree order.
template <class T>
std::vector<T*> descendants(Gtk::Widget& root) {
    std::vector<T*> found;
    if (auto* match = dynamic_cast<T*>(&root)) found.push_back(match);
    for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling())
        for (T* inner : descendants<T>(*child)) found.push_back(inner);
    return found;
}

}  // namespace quarn::test
