/*
 * Builds the row of labels and buttons from a CanvasBarContent value computed from the controller,
 * and replaces the row only when that value differs from the one on screen. Four controller
 * observers feed one idle callback, which calls rebuild(). Button clicks go back to the controller
 * through CanvasBarContent's functions, so a click that changes observed state returns here as
 * another scheduled rebuild. The value last shown and the pointer to the zoom label must stay in
 * step with the child widgets, since the next rebuild relies on both.
 */
#include "canvas/views/CanvasSelectionBar.hpp"

#include "base/I18n.hpp"
#include "canvas/CanvasBarContent.hpp"
#include "canvas/CanvasController.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"

#include <gtkmm/button.h>
#include <glibmm/main.h>
#include <gtkmm/separator.h>

namespace quarn {

namespace {

constexpr double kButtonSize = 28;
constexpr DynamicColor kRed{{1, 0.231, 0.188}, {1, 0.271, 0.227}};

}  // namespace

// The controller is kept by reference and must outlive the bar. surfaceSize is stored and called
// only when Fit Canvas is clicked.
CanvasSelectionBar::CanvasSelectionBar(CanvasController& controller,
                                       std::function<std::pair<double, double>()> surfaceSize)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), controller_(controller), surfaceSize_(std::move(surfaceSize)) {
    set_name("canvas-bar");
    set_valign(Gtk::Align::CENTER);
    connections_[0] = controller_.selection.observe([this](const auto&) { scheduleRebuild(); });
    connections_[1] = controller_.connectingFrom.observe([this](const auto&) { scheduleRebuild(); });
    // Pans report here too; rebuild() finds equal content for them and leaves the widgets alone.
    connections_[2] = controller_.viewport.observe([this](const VeruViewport&) { scheduleRebuild(); });
    connections_[3] = controller_.board.observe([this](const auto&) { scheduleRebuild(); });
    // Called directly so that the bar has its widgets on return; onRebuilt is still empty at this
    // point, which is why rebuild() tests it before calling.
    rebuild();
}

CanvasSelectionBar::~CanvasSelectionBar() {
    // The observers and the idle callback capture this, so none may stay connected once the bar is
    // gone.
    for (auto& c : connections_) c.disconnect();
    idle_.disconnect();
}

// A button's own click may change what the bar shows: the rebuild waits until
// that click has been handled, and a burst of changes rebuilds once. It runs
// before the next frame is drawn, so the frame shows the bar as it now is
// (a default idle can wait behind frames for as long as the board keeps busy).
void CanvasSelectionBar::scheduleRebuild() {
    if (idle_.connected()) return;
    idle_ = Glib::signal_idle().connect(
        [this] {
            rebuild();
            // Returning false removes the idle source, so idle_ stops being connected and the next
            // change can schedule again.
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void CanvasSelectionBar::rebuild() {
    auto content = CanvasBarContent::make(controller_);
    // shown_ is empty on the first call, so that call goes on to build the row.
    if (shown_ && content == *shown_) return;
    if (shown_ && zoomLevel_ && content.zoom && shown_->zoom) {
        // Copies the new content and puts the old level into it: if the copy then equals shown_,
        // the level is the only difference. Going from 100 to 110 with the same selection passes;
        // if the selection changed as well, the row is built anew.
        auto sameButLevel = content;
        sameButLevel.zoom->label = shown_->zoom->label;
        if (sameButLevel == *shown_) {
            zoomLevel_->set_text(content.zoom->label);
            // The description is set apart from the text, so it has to be updated here as well; -1
            // ends the argument list.
            gtk_accessible_update_property(GTK_ACCESSIBLE(zoomLevel_->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                           content.zoom->label.c_str(), -1);
            // Without this the next comparison would run against the old level.
            shown_ = std::move(content);
            if (onRebuilt) onRebuilt();
            return;
        }
    }
    while (auto* child = get_first_child()) remove(*child);
    // The label it pointed to went with the removed children, and no new one is made when the
    // content has no zoom part.
    zoomLevel_ = nullptr;
    auto button = [this](const char* symbol, const std::string& label, std::optional<DynamicColor> tint,
                         std::function<void()> action) {
        append(*Gtk::make_managed<VeruIconButton>(symbol, label, false, tint, kButtonSize, std::move(action)));
    };
    if (content.connect) {
        auto& prompt = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        prompt.append(*Gtk::make_managed<VeruSymbolView>("point.topleft.down.to.point.bottomright.curvepath",
                                                         VeruText::calloutSize));
        auto& text = VeruText::label(content.connect->text, {VeruText::calloutSize});
        text.set_single_line_mode(true);
        prompt.append(text);
        append(prompt);
        auto& cancel = *Gtk::make_managed<Gtk::Button>(tr("Cancel"));
        cancel.signal_clicked().connect([this] { CanvasBarContent::cancelConnect(controller_); });
        append(cancel);
    }
    if (content.selection) {
        auto& count = VeruText::label(content.selection->countText, {VeruText::calloutSize, VeruText::medium});
        count.set_name("canvas-bar-count");
        count.set_margin_start(6);
        count.set_margin_end(6);
        append(count);
        if (content.selection->showsConnect)
            button("point.topleft.down.to.point.bottomright.curvepath", tr("Connect to Another Card"), std::nullopt,
                   [this] { CanvasBarContent::connectSelected(controller_); });
        if (content.selection->showsGroup)
            button("square.on.square.dashed", tr("Group Selection"), std::nullopt,
                   [this] { CanvasBarContent::groupSelection(controller_); });
        button("trash", tr("Delete Selection"), kRed, [this] { CanvasBarContent::deleteSelection(controller_); });
    }
    if (content.zoom) {
        if (content.zoom->showsRule) {
            auto& rule = *Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL);
            rule.set_size_request(1, 18);
            rule.set_valign(Gtk::Align::CENTER);
            rule.set_margin_start(2);
            rule.set_margin_end(2);
            append(rule);
        }
        button("minus", tr("Zoom Out"), std::nullopt, [this] { CanvasBarContent::zoomOut(controller_); });
        auto& level = VeruText::label(content.zoom->label, {VeruText::captionSize, VeruText::regular,
                                                            VeruText::Family::system, false, 0, 0, true});
        level.set_name("canvas-zoom-level");
        zoomLevel_ = &level;
        // A minimum width keeps the buttons on either side from shifting as the level's digits
        // change.
        level.set_size_request(44, -1);
        level.set_xalign(0.5);
        gtk_accessible_update_property(GTK_ACCESSIBLE(level.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Zoom").c_str(),
                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, content.zoom->label.c_str(), -1);
        append(level);
        button("plus", tr("Zoom In"), std::nullopt, [this] { CanvasBarContent::zoomIn(controller_); });
        button("arrow.up.left.and.arrow.down.right", tr("Fit Canvas"), std::nullopt, [this] {
            // Asked for at the click, so the fit uses the surface's size at that moment.
            auto [width, height] = surfaceSize_();
            CanvasBarContent::fit(controller_, width, height);
        });
    }
    // Moved only now, as the widgets above still read from content.
    shown_ = std::move(content);
    if (onRebuilt) onRebuilt();
}

}  // namespace quarn
