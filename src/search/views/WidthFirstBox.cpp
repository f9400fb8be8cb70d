#include "search/views/WidthFirstBox.hpp"

#include <gtk/gtk.h>

namespace quarn {

namespace {

// GTK's box layout, measuring widths at no height. A GObject subclass of the
// C type: the box keeps calling box-layout functions on its layout manager.
void (*boxMeasure)(GtkLayoutManager*, GtkWidget*, GtkOrientation, int, int*, int*, int*, int*) = nullptr;

void measureWidthFirst(GtkLayoutManager* layout, GtkWidget* widget, GtkOrientation orientation, int forSize,
                       int* minimum, int* natural, int* minimumBaseline, int* naturalBaseline) {
    if (orientation == GTK_ORIENTATION_HORIZONTAL) forSize = -1;
    boxMeasure(layout, widget, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

// Invalid where GTK's box layout cannot be subclassed (a final type).
GType widthFirstLayoutType() {
    static const GType type = []() -> GType {
        if (G_TYPE_IS_FINAL(GTK_TYPE_BOX_LAYOUT)) return G_TYPE_INVALID;
        GTypeQuery box;
        g_type_query(GTK_TYPE_BOX_LAYOUT, &box);
        GTypeInfo info{};
        info.class_size = static_cast<guint16>(box.class_size);
        info.instance_size = static_cast<guint16>(box.instance_size);
        info.class_init = [](gpointer klass, gpointer) {
            auto* layout = GTK_LAYOUT_MANAGER_CLASS(klass);
            boxMeasure = layout->measure;
            layout->measure = measureWidthFirst;
        };
        return g_type_register_static(GTK_TYPE_BOX_LAYOUT, "QuarnWidthFirstBoxLayout", &info, GTypeFlags(0));
    }();
    return type;
}

}  // namespace

WidthFirstBox::WidthFirstBox(Gtk::Orientation orientation, int spacing) : Gtk::Box(orientation, spacing) {
    const GType layout = widthFirstLayoutType();
    if (layout == G_TYPE_INVALID) return;  // a plain box: slower to allocate, laid out the same
    gtk_widget_set_layout_manager(GTK_WIDGET(gobj()),
                                  GTK_LAYOUT_MANAGER(g_object_new(layout, "orientation",
                                                                  static_cast<GtkOrientation>(orientation), "spacing",
                                                                  spacing, nullptr)));
}

}  // namespace quarn
