#include "views/window/PeekLayer.hpp"

#include "app/AppEnvironment.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruFloatingPanel.hpp"
#include "peek/LinkPreviewImageSource.hpp"
#include "peek/PreviewAddressRules.hpp"
#include "platform/gtk/PixbufImageDecoder.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/panels/PeekCard.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <sigc++/adaptors/track_obj.h>

namespace quarn {

PeekLayer::PeekLayer(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, AppEnvironment& environment)
    : Glib::ObjectBase("QuarnPeekLayer"),
      tab_(std::move(tab)),
      state_(state),
      environment_(environment),
      rules_(environment.scheduler(),
             {.hovered = [this] { return tab_->hovered(); },
              .peekIsOpen = [this] { return state_.peek() != nullptr; },
              .peekOnHover = [this] { return environment_.settings().peekOnHover; },
              .openPeek = [this](const HoveredLink& link) { state_.openPeek(link); },
              .closePeek = [this] { state_.closePeek(); }}) {
    // GTK may dispose of the layer before its C++ side goes: the cards go with it.
    signal_destroy().connect(sigc::mem_fun(*this, &PeekLayer::releaseCards));
    set_name("peek-layer");
    add_css_class("quarn-peek-layer");
    set_hexpand(true);
    set_vexpand(true);

    tab_->hovered.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &PeekLayer::hoverChanged)));
    state_.selectedTabID.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &PeekLayer::selectionChanged)));
    state_.peek.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &PeekLayer::refresh)));
    refresh();
}

PeekLayer::~PeekLayer() { releaseCards(); }

void PeekLayer::releaseCards() {
    rules_.cancel();
    // The cards go before the image sources they use.
    for (auto& entry : entries_) entry.slot->unparent();
    entries_.clear();
}

PeekCard* PeekLayer::card() const {
    if (entries_.empty() || !entries_.back().slot->child()) return nullptr;
    return entries_.back().card;
}

bool PeekLayer::isSelected() const { return state_.selectedTabID() == tab_->id; }

void PeekLayer::hoverChanged() {
    // Only the selected tab's layer opens peeks: a card opened from a split
    // partner would be drawn by the selected pane, at the wrong place.
    if (!isSelected()) {
        rules_.cancel();
        return;
    }
    rules_.hoverChanged();
}

void PeekLayer::selectionChanged() {
    if (!isSelected()) rules_.cancel();
    refresh();
}

void PeekLayer::refresh() {
    const bool shows = state_.peek() && state_.peekLink() && isSelected();
    const auto model = shows ? state_.peek() : nullptr;
    if (model == shownModel_) return;
    shownModel_ = model;
    if (!entries_.empty() && entries_.back().slot->child()) dismiss(entries_.back());
    if (!model) {
        rules_.setOverCard(false);
        return;
    }

    // Every peek is a new card that makes its own entrance, placed by the link it was opened for.
    const Rect unitRect = state_.peekLink()->unitRect;
    const bool upper = unitRect.y + unitRect.height / 2 < PeekCardPlacement::upperLimit;
    const auto selected = state_.selectedTab();
    std::shared_ptr<RemoteImageSource> images = std::make_shared<LinkPreviewImageSource>(
        environment_.linkPreviews(), std::make_shared<PixbufImageDecoder>(),
        allowsLocalPreviews(selected ? selected->url() : std::nullopt));

    auto* card = Gtk::make_managed<PeekCard>(model, state_.orbitLinkActions(), cardWidth, images.get());
    auto* panel = Gtk::make_managed<VeruFloatingPanel>(
        *card, cardRadius, std::nullopt,
        upper ? VeruFloatingPanel::UnitPoint::top() : VeruFloatingPanel::UnitPoint::bottom());

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect(
        sigc::track_obj([this](double, double) { rules_.setOverCard(true); }, *this));
    motion->signal_leave().connect(sigc::track_obj([this] { rules_.setOverCard(false); }, *this));
    panel->add_controller(motion);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        sigc::track_obj(
            [this](guint keyval, guint, Gdk::ModifierType) {
                if (keyval != GDK_KEY_Escape) return false;
                state_.closePeek();
                return true;
            },
            *this),
        false);
    panel->add_controller(keys);

    auto* slot = Gtk::make_managed<TransitionSlot>();
    slot->set_parent(*this);
    slot->setChild(panel, panel->transition());
    entries_.push_back({slot, unitRect, std::move(images), card});
    queue_allocate();
}

void PeekLayer::dismiss(Entry& entry) {
    entry.slot->setChild(nullptr);
    if (!entry.slot->leavingCount()) {
        dropFinished();
        return;
    }
    // Dropped once its exit has run.
    add_tick_callback(sigc::track_obj(
        [this](const Glib::RefPtr<Gdk::FrameClock>&) {
            dropFinished();
            for (const auto& e : entries_)
                if (!e.slot->child() && e.slot->leavingCount()) return true;
            return false;
        },
        *this));
}

void PeekLayer::dropFinished() {
    std::erase_if(entries_, [](const Entry& entry) {
        if (entry.slot->child() || entry.slot->leavingCount()) return false;
        entry.slot->unparent();
        return true;
    });
    // A card that has left lets the pointer through again.
    if (entries_.empty()) rules_.setOverCard(false);
}

void PeekLayer::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                              int& naturalBaseline) const {
    // The layer takes the size of the page it lies over and asks for none.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void PeekLayer::size_allocate_vfunc(int width, int height, int) {
    for (const auto& entry : entries_) {
        const auto placement = placeCard(entry.unitRect, width, height, cardWidth);
        // The card's height for its width: the surfaces around it ask for no width.
        int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
        entry.card->measure(Gtk::Orientation::VERTICAL, static_cast<int>(cardWidth), minimum, natural,
                            minimumBaseline, naturalBaseline);
        // The card hangs from the top of its slot below an upper link, and sits on
        // the bottom of its slot above a lower one.
        const double y = placement.upper ? placement.slotY : placement.slotY + placement.slotHeight - natural;
        const Gtk::Allocation allocation(static_cast<int>(placement.x), static_cast<int>(y),
                                         static_cast<int>(cardWidth), natural);
        entry.slot->size_allocate(allocation, -1);
    }
}

// Only the cards take the pointer; the empty layer is not there for it.
bool PeekLayer::contains_vfunc(double, double) const { return false; }

}  // namespace quarn
