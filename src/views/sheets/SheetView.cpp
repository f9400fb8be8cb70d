/*
 * Builds the column shared by the window sheets: a heading, whatever content a derived sheet
 * appends, and a row of buttons, stacked in the order the helpers are called. Widgets are created
 * managed, so their container owns them and the class keeps plain pointers to the two buttons.
 * addButtonRow() sets those pointers, so it has to run before cancelButton(), defaultButton() or
 * the default initialFocus(), which dereference them unchecked.
 */
#include "views/sheets/SheetView.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/window/ViewStyle.hpp"

namespace quarn {

namespace {

constexpr int kSpacing = 14;
constexpr int kMargin = 20;

constexpr const char* kCss = R"(
.quarn-sheet { min-width: 0; }
.quarn-sheet-buttons button { min-width: 72px; }
)";

}  // namespace

SheetView::SheetView(int width) : Gtk::Box(Gtk::Orientation::VERTICAL, kSpacing) {
    installViewStyle("SheetView", kCss);
    add_css_class("quarn-sheet");
    set_margin(kMargin);
    // The width is a minimum, and -1 leaves the height to the content. GTK adds margins outside
    // this request, so a width of 520 takes 520 + 2 * 20 = 560 in the window.
    set_size_request(width, -1);
    set_halign(Gtk::Align::FILL);
}

void SheetView::wrapWithinSheet(Gtk::Label& label) {
    label.set_wrap(true);
    label.set_xalign(0);
    label.set_hexpand(true);
    // A small natural width: the column's width decides where lines break.
    label.set_max_width_chars(1);
}

void SheetView::addHeading(const std::string& text, const std::string& symbol) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_halign(Gtk::Align::START);
    if (!symbol.empty()) {
        auto* icon = Gtk::make_managed<VeruSymbolView>(symbol, VeruText::title3Size);
        icon->set_valign(Gtk::Align::CENTER);
        row->append(*icon);
    }
    auto& label = VeruText::label(text, {.size = VeruText::title3Size, .weight = VeruText::semibold});
    label.set_name("sheet-heading");
    row->append(label);
    append(*row);
}

Gtk::Box& SheetView::addButtonRow(Gtk::Widget* leading, const std::string& title, bool destructive) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->add_css_class("quarn-sheet-buttons");
    if (leading) row->append(*leading);
    auto* space = Gtk::make_managed<Gtk::Box>();
    // The expanding empty box takes the spare width, which pushes both buttons to the trailing
    // edge.
    space->set_hexpand(true);
    row->append(*space);
    cancel_ = Gtk::make_managed<Gtk::Button>(tr("Cancel"));
    cancel_->set_name("sheet-cancel");
    row->append(*cancel_);
    default_ = Gtk::make_managed<Gtk::Button>(title);
    default_->set_name("sheet-default");
    default_->add_css_class(destructive ? "destructive-action" : "suggested-action");
    row->append(*default_);
    append(*row);
    return *row;
}

}  // namespace quarn
