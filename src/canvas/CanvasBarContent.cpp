/*
 * Turns the controller's state into a plain value for the bar to show, and carries the bar's
 * actions back to the controller. Building the value only reads; the actions assign controller
 * properties or call its methods, and a value built earlier does not follow those changes.
 */
#include "canvas/CanvasBarContent.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasZoom.hpp"
#include "design/AnimationTransaction.hpp"

namespace quarn {

CanvasBarContent CanvasBarContent::make(const CanvasController& controller) {
    CanvasBarContent content;
    const auto& source = controller.connectingFrom();
    if (source) {
        if (const auto* card = controller.board().findCard(*source)) {
            auto name = card->title.empty() ? tr("this card") : card->title;
            content.connect = ConnectPrompt{trFormat("Tap a card to connect it to “%s”", {name})};
        }
    }
    const auto& selected = controller.selection();
    // The prompt takes the place of the selection group. If the source card is gone there is no
    // prompt, so a selection still shows, though the zoom part stays hidden.
    if (!content.connect && !selected.empty()) {
        Selection group;
        group.count = selected.size();
        group.countText = fillFormat(tr("%d selected"), {formatCount(static_cast<int64_t>(selected.size()))});
        group.showsConnect = selected.size() == 1;
        group.showsGroup = selected.size() >= 2;
        content.selection = std::move(group);
    }
    if (!source) content.zoom = Zoom{!selected.empty(), CanvasZoom::label(controller.viewport().scale)};
    return content;
}

void CanvasBarContent::connectSelected(CanvasController& controller) {
    // Does nothing unless exactly one card is selected, the same condition that sets showsConnect.
    if (controller.selection().size() == 1) controller.connectingFrom = *controller.selection().begin();
}

void CanvasBarContent::groupSelection(CanvasController& controller) {
    controller.groupCards(controller.selection());
}

void CanvasBarContent::deleteSelection(CanvasController& controller) {
    withAnimation(MotionToken::standard, [&] {
        if (controller.selection().empty()) return;
        // Cards go first, because the removal reads the selection that the next line empties.
        controller.removeCards(controller.selection());
        controller.selection = std::set<Uuid>{};
    });
}

void CanvasBarContent::cancelConnect(CanvasController& controller) {
    controller.connectingFrom = std::nullopt;
}

namespace {

void zoomStep(CanvasController& controller, double factor) {
    withAnimation(MotionToken::standard, [&] {
        // The step is worked out on a copy and assigned back whole, within the animation block.
        auto viewport = controller.viewport();
        CanvasZoom::step(viewport, factor);
        controller.viewport = viewport;
    });
}

}  // namespace

void CanvasBarContent::zoomOut(CanvasController& controller) {
    zoomStep(controller, CanvasZoom::kZoomOutFactor);
}

void CanvasBarContent::zoomIn(CanvasController& controller) {
    zoomStep(controller, CanvasZoom::kZoomInFactor);
}

void CanvasBarContent::fit(CanvasController& controller, double width, double height) {
    withAnimation(MotionToken::expressive, [&] { controller.fit(width, height); });
}

}  // namespace quarn
