#include "account/views/PortalView.hpp"

#include "account/views/HandoffBanner.hpp"
#include "account/views/PortalDeviceCard.hpp"
#include "account/views/SyncStatusLine.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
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

}  // namespace

PortalView::PortalView(std::vector<PortalDevice> devices, std::vector<HandoffItem> handoffs, PortalHost host,
                       Clock now)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      devices_(std::move(devices)),
      handoffs_(std::move(handoffs)),
      host_(std::move(host)),
      clock_(std::move(now)) {
    set_name("portal");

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
    handoffs_ = std::move(handoffs);
    host_ = std::move(host);
    rebuild();
}

void PortalView::toggle(const std::string& deviceID) {
    if (!expanded_.erase(deviceID)) expanded_.insert(deviceID);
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

    while (auto* child = body_->get_first_child()) body_->remove(*child);
    empty_ = nullptr;
    send_ = nullptr;
    cards_.clear();

    auto emptyState = [&](const std::string& title, const std::string& message, const std::string& action,
                          const std::function<void()>& callback) {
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

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_overlay_scrolling(false);
    scroller->set_vexpand(true);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    column->set_margin(16);
    for (const HandoffItem& item : handoffs_) column->append(*Gtk::make_managed<HandoffBanner>(item, host_, drawnAt));
    for (const PortalDevice& device : devices_) {
        // Called from the card's own button: the rebuild waits until the click is over.
        auto toggleLater = [this, id = device.id] {
            Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(*this, &PortalView::toggle), id));
        };
        auto* card = Gtk::make_managed<PortalDeviceCard>(device, expanded_.contains(device.id), host_,
                                                         std::move(toggleLater), drawnAt);
        cards_.push_back(card);
        column->append(*card);
    }
    if (host_.canSend) {
        send_ = Gtk::make_managed<Gtk::Button>();
        send_->set_name("portal-send-all");
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        label->append(*Gtk::make_managed<VeruSymbolView>("paperplane", VeruText::calloutSize));
        label->append(VeruText::label(tr("Send This Window's Tabs to All My Devices"), {.size = VeruText::calloutSize}));
        send_->set_child(*label);
        send_->set_halign(Gtk::Align::START);
        send_->set_margin_top(4);
        send_->signal_clicked().connect([send = host_.send] {
            if (send) send(std::nullopt);
        });
        column->append(*send_);
    }
    scroller->set_child(*column);
    body_->append(*scroller);
}

}  // namespace quarn
