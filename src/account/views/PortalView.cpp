#include "account/views/PortalView.hpp"

#include "account/views/HandoffBanner.hpp"
#include "account/views/PortalDeviceCard.hpp"
#include "account/views/SyncStatusLine.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/window/BorderedButton.hpp"

#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/snapshot.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>

namespace quarn {

namespace {

const char* kSymbol = "laptopcomputer.and.iphone";

// A line of the hairline colour across the view.
class Hairline : public Gtk::Widget {
public:
    Hairline() : Glib::ObjectBase("QuarnPortalHairline") {
        set_size_request(-1, 1);
        set_hexpand(true);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        graphene_rect_t rect =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        VeruDrawing::fill(snapshot->gobj(), rect, 0, Veru::hairline.resolve(VeruAppearance::schemeOf(*this)));
    }
};

// The column of banners and cards. It gives the renderer only the children within
// sight of the scroller: a software renderer pays for every piece it is given,
// seen or not, and a long list holds far more than a screenful.
class SightColumn : public Gtk::Box {
public:
    explicit SightColumn(Gtk::ScrolledWindow& scroller)
        : Glib::ObjectBase("QuarnPortalColumn"), Gtk::Box(Gtk::Orientation::VERTICAL, 14), scroller_(scroller) {
        // Scrolling brings other children into sight.
        scroller.get_vadjustment()->signal_value_changed().connect(
            sigc::track_object([this] { queue_draw(); }, *this));
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        // Room for the shadows and the moves of entering banners around each child.
        constexpr float kReach = 64;
        const float height = static_cast<float>(scroller_.get_height());
        for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
            graphene_rect_t bounds;
            if (gtk_widget_compute_bounds(child->gobj(), GTK_WIDGET(scroller_.gobj()), &bounds) &&
                (bounds.origin.y + bounds.size.height < -kReach || bounds.origin.y > height + kReach))
                continue;
            snapshot_child(*child, snapshot);
        }
    }

private:
    Gtk::ScrolledWindow& scroller_;
};

}  // namespace

PortalView::PortalView(std::vector<PortalDevice> devices, std::vector<HandoffItem> handoffs, PortalHost host,
                       Clock now)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      devices_(std::move(devices)),
      handoffs_(std::move(handoffs)),
      host_(std::move(host)),
      clock_(std::move(now)) {
    set_name("portal");

    // Kept banners and cards always act through the latest host.
    forwarding_.open = [this](const RemoteTab& tab, bool inNewTab) {
        if (host_.open) host_.open(tab, inNewTab);
    };
    forwarding_.openAll = [this](const std::vector<RemoteTab>& tabs) {
        if (host_.openAll) host_.openAll(tabs);
    };
    forwarding_.send = [this](const std::optional<PortalDevice>& target) {
        if (host_.send) host_.send(target);
    };
    forwarding_.accept = [this](const HandoffItem& item) {
        if (host_.accept) host_.accept(item);
    };
    forwarding_.decline = [this](const HandoffItem& item) {
        if (host_.decline) host_.decline(item);
    };

    header_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    header_->set_margin_start(16);
    header_->set_margin_end(16);
    header_->set_margin_top(12);
    header_->set_margin_bottom(12);
    auto* symbol = Gtk::make_managed<VeruSymbolView>(kSymbol, VeruText::title3Size);
    symbol->setGradient(Veru::accentGradient());
    symbol->set_valign(Gtk::Align::CENTER);
    header_->append(*symbol);
    titles_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    titles_->set_valign(Gtk::Align::CENTER);
    titles_->set_hexpand(true);
    titles_->append(VeruText::label(tr("Portal"), {.size = VeruText::headlineSize, .weight = VeruText::semibold}));
    header_->append(*titles_);
    done_ = Gtk::make_managed<Gtk::Button>(tr("Done"));
    done_->set_name("portal-done");
    done_->set_valign(Gtk::Align::CENTER);
    done_->signal_clicked().connect([this] {
        if (host_.dismiss) host_.dismiss();
    });
    header_->append(*done_);
    append(*header_);
    append(*Gtk::make_managed<Hairline>());

    body_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    body_->set_vexpand(true);
    body_->set_hexpand(true);
    append(*body_);

    // "Done" is the cancel action: Escape anywhere in the window leaves.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::GLOBAL);
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            if (host_.dismiss) host_.dismiss();
            return true;
        })));
    add_controller(shortcuts);

    rebuild();
}

void PortalView::update(std::vector<PortalDevice> devices, std::vector<HandoffItem> handoffs, PortalHost host) {
    devices_ = std::move(devices);
    listedBefore_.clear();
    for (const HandoffItem& item : handoffs_) listedBefore_.insert(item.id);
    handoffs_ = std::move(handoffs);
    host_ = std::move(host);
    rebuild();
}

void PortalView::toggle(const std::string& deviceID) {
    const bool expanding = !expanded_.erase(deviceID);
    if (expanding) expanded_.insert(deviceID);
    // A card on screen grows or shrinks in place; the rebuild keeps it as it is.
    if (auto shown = shownCards_.find(deviceID); shown != shownCards_.end()) {
        shown->second.isExpanded = expanding;
        shown->second.widget->setExpanded(expanding, VeruEnvironment::policy(*this).resolve(MotionToken::spring));
        return;
    }
    rebuild();
}

void PortalView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    VeruDrawing::fill(snapshot->gobj(), rect, 0, Veru::background.resolve(VeruAppearance::schemeOf(*this)));
    Gtk::Box::snapshot_vfunc(snapshot);
}

void PortalView::rebuild() {
    const Date drawnAt = now();

    // The status line and the sync button follow the host.
    if (status_) titles_->remove(*status_);
    status_ = Gtk::make_managed<SyncStatusLine>(host_, drawnAt);
    titles_->append(*status_);
    if (syncButton_) header_->remove(*syncButton_);
    syncButton_ = nullptr;
    if (host_.isSignedIn) {
        syncButton_ = Gtk::make_managed<VeruIconButton>("arrow.triangle.2.circlepath", tr("Synchronize Now"), false,
                                                        std::nullopt, 28, host_.syncNow);
        syncButton_->set_name("portal-sync");
        syncButton_->set_valign(Gtk::Align::CENTER);
        syncButton_->set_sensitive(!host_.isSyncing && host_.syncNow != nullptr);
        header_->insert_child_after(*syncButton_, *titles_);
    }

    if (empty_) body_->remove(*empty_);
    empty_ = nullptr;

    auto emptyState = [&](const std::string& title, const std::string& message, const std::string& action,
                          const std::function<void()>& callback) {
        dropLists();
        // The action stays visible but unavailable while the window cannot run it.
        empty_ = Gtk::make_managed<VeruEmptyState>(kSymbol, title, message, action,
                                                   callback ? callback : [] {});
        empty_->button()->set_sensitive(callback != nullptr);
        empty_->set_vexpand(true);
        empty_->set_valign(Gtk::Align::CENTER);
        empty_->set_halign(Gtk::Align::CENTER);
        body_->append(*empty_);
    };
    if (!host_.isSignedIn) {
        emptyState(tr("Continue on your other devices"),
                   tr("Sign in to see what is open on your other devices, and to send tabs between them. Everything "
                      "is encrypted on the device before it leaves it."),
                   tr("Account…"), host_.showAccount);
        return;
    }
    if (devices_.empty() && handoffs_.empty()) {
        emptyState(tr("No other device yet"),
                   tr("Open Quarn Browser on another device signed in to your account. Its tabs appear here after "
                      "it synchronizes."),
                   tr("Synchronize Now"), host_.syncNow);
        return;
    }
    rebuildLists(drawnAt, false);
}

void PortalView::queueNextStep() {
    // The next step comes once the frame that shows this one is drawn: a step made
    // before it would add its widgets to that frame's styling and layout too.
    stepTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        stepTick_ = 0;
        nextStep_ = Glib::signal_idle().connect([this] {
            nextStep_.disconnect();  // so that this step may ask for the next one
            rebuildLists(now(), true);
            return false;
        });
        return false;
    });
}

void PortalView::cancelNextStep() {
    nextStep_.disconnect();
    if (stepTick_) remove_tick_callback(stepTick_);
    stepTick_ = 0;
}

void PortalView::dropLists() {
    cancelNextStep();
    if (scroller_) body_->remove(*scroller_);
    scroller_ = nullptr;
    column_ = nullptr;
    send_ = nullptr;
    banners_.clear();
    leaving_.clear();
    shownCards_.clear();
    cards_.clear();
}

void PortalView::rebuildLists(Date drawnAt, bool continuing) {
    const bool firstShown = !scroller_;
    if (firstShown) {
        scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller_->set_overlay_scrolling(false);
        scroller_->set_vexpand(true);
        column_ = Gtk::make_managed<SightColumn>(*scroller_);
        column_->set_margin(16);
        scroller_->set_child(*column_);
        body_->append(*scroller_);
    }
    forwarding_.isSignedIn = host_.isSignedIn;
    forwarding_.canSend = host_.canSend;

    // The widgets in their new order: kept where what they show is unchanged, made afresh otherwise.
    // At most a few are made per step, so that a long list never holds up a frame;
    // the rest follow on idle, in later steps.
    std::vector<Gtk::Widget*> order;
    size_t spent = 0;
    bool unfinished = false;
    auto canAfford = [&](size_t cost) { return spent + cost <= kStepBudget; };
    auto mayMake = [&](size_t cost) {
        if (!canAfford(cost)) {
            unfinished = true;
            return false;
        }
        spent += cost;
        return true;
    };
    // Banners come and go through their own slots: a new hand-off enters, one
    // withdrawn leaves, and one whose text changed is swapped in place.
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    const VeruTransition bannerTransition = handoffTransition(policy);
    // The list as first shown comes with the screen; later changes move. Only a hand-off
    // new to this update moves in: one made in a later step of a long list appears in
    // place like the rest of it.
    const MotionAnimation bannerAnimation =
        !firstShown && column_->get_mapped() ? policy.resolve(MotionToken::spring) : MotionAnimation::none();
    std::vector<std::pair<TransitionSlot*, bool>> entering;  // and whether it moves in
    std::map<std::string, ShownBanner> banners;
    for (const HandoffItem& item : handoffs_) {
        auto old = banners_.find(item.id);
        // One left for a later step has nothing to compare yet.
        if (old == banners_.end() && !canAfford(kBannerCost)) {
            unfinished = true;
            continue;
        }
        std::string sentAgo = formatRelativeDate(item.sentAt, drawnAt, RelativeDateStyle::full);
        ShownBanner shown{item, sentAgo, nullptr, nullptr};
        if (old != banners_.end() && old->second.item == item && old->second.sentAgo == sentAgo) {
            shown = old->second;
        } else if (mayMake(kBannerCost)) {
            shown.widget = Gtk::make_managed<HandoffBanner>(item, forwarding_, drawnAt);
            if (old != banners_.end()) {
                shown.slot = old->second.slot;
                shown.slot->setChild(shown.widget, bannerTransition, MotionAnimation::none());
            } else {
                shown.slot = Gtk::make_managed<TransitionSlot>();
                // Animated once it is in the column.
                entering.emplace_back(shown.slot, !continuing && !listedBefore_.contains(item.id));
            }
        } else {
            shown = old->second;  // not remade in this step: the old text stays until the next one
        }
        if (old != banners_.end()) banners_.erase(old);
        order.push_back(shown.slot);
        banners.try_emplace(item.id, std::move(shown));
    }
    for (auto& [id, gone] : banners_) {
        gone.slot->setChild(nullptr, bannerTransition, bannerAnimation);
        if (gone.slot->get_parent()) letLeave(*gone.slot);
    }
    std::map<std::string, ShownCard> shownCards;
    cards_.clear();
    for (const PortalDevice& device : devices_) {
        auto old = shownCards_.find(device.id);
        if (old == shownCards_.end() && !canAfford(kCardCost)) {
            unfinished = true;
            continue;
        }
        const bool isExpanded = expanded_.contains(device.id);
        std::string seen = PortalDeviceCard::activity(device.updatedAt, drawnAt).text + "\n" +
                           formatRelativeDate(device.updatedAt, drawnAt, RelativeDateStyle::full);
        PortalDeviceCard* widget = nullptr;
        if (old != shownCards_.end() && old->second.device == device && old->second.isExpanded == isExpanded &&
            old->second.canSend == host_.canSend && old->second.seen == seen) {
            widget = old->second.widget;
            shownCards_.erase(old);
        } else if (!mayMake(kCardCost)) {
            // Not remade in this step: the old card stays, as it was, until the next one
            // rather than leaving a gap in the column meanwhile.
            cards_.push_back(old->second.widget);
            order.push_back(old->second.widget);
            shownCards.try_emplace(device.id, std::move(old->second));
            shownCards_.erase(old);
            continue;
        } else {
            // The card itself stays through a toggle, so its button may call straight through.
            widget = Gtk::make_managed<PortalDeviceCard>(device, isExpanded, forwarding_,
                                                         [this, id = device.id] { toggle(id); }, drawnAt);
        }
        cards_.push_back(widget);
        order.push_back(widget);
        shownCards.try_emplace(device.id, ShownCard{device, isExpanded, host_.canSend, std::move(seen), widget});
    }
    if (host_.canSend && !send_) {
        send_ = Gtk::make_managed<Gtk::Button>();
        send_->set_name("portal-send-all");
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        label->append(*Gtk::make_managed<VeruSymbolView>("paperplane", VeruText::calloutSize));
        label->append(VeruText::label(tr("Send This Window's Tabs to All My Devices"), {.size = VeruText::calloutSize}));
        send_->set_child(*label);
        send_->set_halign(Gtk::Align::START);
        send_->set_margin_top(4);
        send_->signal_clicked().connect([send = forwarding_.send] { send(std::nullopt); });
    } else if (!host_.canSend && send_) {
        column_->remove(*send_);
        send_ = nullptr;
    }
    if (send_) order.push_back(send_);
    // This call was a step: one still waiting would make a second before the next frame.
    cancelNextStep();
    if (unfinished) queueNextStep();

    // What is no longer shown goes (banners once they have left); the rest is put in order
    // around the banners still leaving, which stay where they were.
    const std::set<Gtk::Widget*> kept(order.begin(), order.end());
    for (Gtk::Widget* child = column_->get_first_child(); child;) {
        Gtk::Widget* next = child->get_next_sibling();
        if (!kept.contains(child) && !leaving_.contains(child)) column_->remove(*child);
        child = next;
    }
    banners_ = std::move(banners);
    shownCards_ = std::move(shownCards);
    auto shownBefore = [this](Gtk::Widget& widget) {
        Gtk::Widget* before = widget.get_prev_sibling();
        while (before && leaving_.contains(before)) before = before->get_prev_sibling();
        return before;
    };
    Gtk::Widget* previous = nullptr;
    for (Gtk::Widget* widget : order) {
        if (!widget->get_parent()) {
            if (previous) column_->insert_child_after(*widget, *previous);
            else column_->prepend(*widget);
        } else if (shownBefore(*widget) != previous) {
            if (previous) column_->reorder_child_after(*widget, *previous);
            else column_->reorder_child_at_start(*widget);
        }
        previous = widget;
    }
    for (auto& [id, shown] : banners_)
        if (auto found = std::ranges::find(entering, shown.slot, &std::pair<TransitionSlot*, bool>::first);
            found != entering.end())
            shown.slot->setChild(shown.widget, bannerTransition,
                                 found->second ? bannerAnimation : MotionAnimation::none());
}

void PortalView::letLeave(TransitionSlot& slot) {
    if (slot.child() == nullptr && slot.leavingCount() == 0) {
        column_->remove(slot);  // nothing to animate
        return;
    }
    leaving_.insert(&slot);
    slot.signalEmptied().connect([this, &slot] {
        // Off the stack of the animation that ended: the slot is still running it.
        Glib::signal_idle().connect_once(sigc::track_object(
            [this, gone = &slot] {
                if (leaving_.erase(gone) && column_ && gone->get_parent() == column_) column_->remove(*gone);
            },
            *this, slot));
    });
}

VeruTransition PortalView::handoffTransition(const MotionPolicy& policy) {
    if (policy.reduceMotion) return VeruTransition::opacity();
    return {.fades = true, .offsetY = -6, .scale = 0.96, .anchorX = 0.5, .anchorY = 0};
}

}  // namespace quarn
