/*
 * Decides what a card view shows, which menu items it offers and what a click or menu choice does.
 * The display functions work from the card passed in, while changes to the board run inside the
 * controller's mutate, where the card is looked up again by id. That lookup matters because the
 * view's copy may be older than the board. Selection, editing and connecting are controller state,
 * set outside mutate.
 */
#include "canvas/CanvasCardActions.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "canvas/CanvasController.hpp"
#include "design/Veru.hpp"

#include <algorithm>

namespace quarn {

using Kind = CanvasCard::Kind;

CanvasCardActions::Layout CanvasCardActions::layout(Kind kind) {
    switch (kind) {
    case Kind::text:
    case Kind::note: return Layout::text;
    case Kind::image:
    case Kind::capture: return Layout::image;
    case Kind::link:
    case Kind::tab:
    case Kind::pdf:
    case Kind::reference: return Layout::link;
    }
    // Reached only for a value outside the named kinds; the switch has no default, so compilers
    // can warn when a new kind is not handled.
    return Layout::link;
}

// The tint is shifted by two from the stored index: colorIndex 0 asks the palette for position 2.
std::optional<int> CanvasCardActions::noteTint(const CanvasCard& card) {
    if (card.kind != Kind::note) return std::nullopt;
    return Veru::paletteIndex(card.colorIndex + 2);
}

std::string CanvasCardActions::accessibleLabel(const CanvasCard& card) {
    if (!card.title.empty()) return card.title;
    if (!card.text.empty()) return card.text;
    if (card.url) return *card.url;
    return tr("Card");
}

std::optional<Url> CanvasCardActions::address(const CanvasCard& card) {
    if (!card.url) return std::nullopt;
    return Url::parse(*card.url);
}

// Falls back to the raw text both when the address does not parse and when it parses without a
// host, so a card with a non-empty url still shows something.
std::string CanvasCardActions::textHostLine(const CanvasCard& card) {
    if (!card.url) return {};
    auto url = address(card);
    if (url && !url->host().empty()) return url->host();
    return *card.url;
}

std::string CanvasCardActions::linkHostLine(const CanvasCard& card) {
    auto url = address(card);
    return url ? url->host() : std::string();
}

std::string CanvasCardActions::linkTitleLine(const CanvasCard& card) {
    if (!card.title.empty()) return card.title;
    return card.url.value_or(std::string());
}

std::vector<CanvasCardActions::MenuItem> CanvasCardActions::menu(const CanvasCard& card) {
    using Action = MenuItem::Action;
    std::vector<MenuItem> items;
    // Tests the parsed address, not just the presence of a url, so a card whose url does not parse
    // gets neither item.
    if (address(card)) {
        items.push_back({Action::open, tr("Open")});
        items.push_back({Action::copyLink, tr("Copy Link")});
    }
    if (layout(card.kind) == Layout::text) items.push_back({Action::edit, tr("Edit")});
    items.push_back({Action::connect, tr("Connect to Another Card")});
    // Labels count from 1 and stored indices from 0: "Colour 1" sets index 0 and "Colour 6" sets
    // index 5.
    if (card.kind == Kind::note)
        for (int n = 1; n <= 6; ++n)
            items.push_back({Action::colour, fillFormat(tr("Colour %d"), {formatCount(n)}), n - 1});
    if (card.groupID) items.push_back({Action::removeFromGroup, tr("Remove from Group")});
    items.push_back({Action::divider, {}});
    items.push_back({Action::remove, tr("Delete")});
    return items;
}

void CanvasCardActions::perform(CanvasController& controller, const CanvasCard& card, const MenuItem& item,
                                const Opener& open, const std::function<void(const std::string&)>& copy) {
    using Action = MenuItem::Action;
    switch (item.action) {
    case Action::open:
        // The address is parsed again from the card, and the callback is tested because calling an
        // empty std::function throws.
        if (auto url = address(card); url && open) open(*url);
        break;
    case Action::copyLink:
        if (auto url = address(card); url && copy) copy(url->absoluteString());
        break;
    case Action::edit: edit(controller, card.id); break;
    case Action::connect: controller.connectingFrom = card.id; break;
    case Action::colour: setColour(controller, card.id, item.colourIndex); break;
    case Action::removeFromGroup: removeFromGroup(controller, card.id); break;
    case Action::divider: break;
    case Action::remove: remove(controller, card.id); break;
    }
}

void CanvasCardActions::click(CanvasController& controller, const Uuid& cardID, bool ctrl, bool shift) {
    controller.tapCard(cardID, ctrl || shift);
}

// Cards with the text layout go to the editor even when they have a url. Other kinds open their
// address, and without one nothing happens.
void CanvasCardActions::doubleClick(CanvasController& controller, const CanvasCard& card, const Opener& open) {
    if (layout(card.kind) == Layout::text) {
        edit(controller, card.id);
        return;
    }
    if (auto url = address(card); url && open) open(*url);
}

void CanvasCardActions::edit(CanvasController& controller, const Uuid& cardID) {
    // Replaces the whole selection, so the edited card ends up as the only one selected.
    controller.selection = std::set<Uuid>{cardID};
    controller.editing = cardID;
}

void CanvasCardActions::setColour(CanvasController& controller, const Uuid& cardID, int colourIndex) {
    controller.mutate([&](CanvasBoard& board) {
        const auto* found = board.findCard(cardID);
        if (!found) return;
        // findCard gives read-only access, so the change is made on a copy and handed back through
        // updateCard, as in the other card edits here.
        auto card = *found;
        card.colorIndex = colourIndex;
        board.updateCard(std::move(card), CanvasBoard::now());
    });
}

void CanvasCardActions::removeFromGroup(CanvasController& controller, const Uuid& cardID) {
    controller.mutate([&](CanvasBoard& board) {
        const auto* found = board.findCard(cardID);
        if (!found || !found->groupID) return;
        auto card = *found;
        // Kept in its own variable because the card's field is cleared and the card moved away
        // before the group is checked.
        const auto groupID = *card.groupID;
        card.groupID.reset();
        const auto time = CanvasBoard::now();
        board.updateCard(std::move(card), time);
        // Has to run after updateCard, or the leaving card would still count as a member. With two
        // members, the first to leave keeps the group and the second dissolves it. Ungrouped cards
        // never match, since an empty optional is unequal to any id.
        const bool emptied = std::none_of(board.cards.begin(), board.cards.end(),
                                          [&](const CanvasCard& c) { return c.groupID == groupID; });
        if (emptied) board.ungroup(groupID, time);
    });
}

void CanvasCardActions::remove(CanvasController& controller, const Uuid& cardID) {
    controller.mutate([&](CanvasBoard& board) { board.removeCards({cardID}, CanvasBoard::now()); });
    // Drops the deleted id so that the selection does not point at a card that is gone. The set is
    // copied, changed and assigned back whole, and left alone when the card was not selected.
    if (controller.selection().contains(cardID)) {
        auto next = controller.selection();
        next.erase(cardID);
        controller.selection = std::move(next);
    }
}

std::string CanvasCardActions::editorText(const CanvasBoard& board, const Uuid& cardID) {
    const auto* card = board.findCard(cardID);
    return card ? card->text : std::string();
}

void CanvasCardActions::writeText(CanvasController& controller, const Uuid& cardID, const std::string& text) {
    controller.mutate([&](CanvasBoard& board) {
        const auto* found = board.findCard(cardID);
        if (!found) return;
        auto card = *found;
        card.text = text;
        board.updateCard(std::move(card), CanvasBoard::now());
    });
}

}  // namespace quarn
