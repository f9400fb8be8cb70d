#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace quarn::test {

// The first widget in the subtree of `root` (itself included) whose widget name is
// `name`; accessibility identifiers are widget names.
GtkWidget* findWidgetByName(GtkWidget* root, std::string_view name);

}  // namespace quarn::test
