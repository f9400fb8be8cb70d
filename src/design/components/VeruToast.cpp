/*
 * Shows a message property as a card that enters and leaves a transition slot. Changes to the
 * property reach show(), which fills the card and moves it in or out, while the presenter handles
 * timing, clicks and the announced text. The card is built once and reused, held by a reference of
 * the toast's own between showings.
 */
#include "design/components/VeruToast.hpp"

#include "design/Veru.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "platform/gtk/GlibScheduler.hpp"

#include <gtkmm/box.h>

namespace quarn {

namespace {

// Built on first use and shared by the toasts that are given no scheduler.
Scheduler& mainLoopScheduler() {
    static GlibScheduler scheduler;
    return scheduler;
}

}  // namespace

VeruToast::VeruToast(quarn::Property<Message>& message, Edge edge, double durationSeconds)
    : VeruToast(message, edge, durationSeconds, mainLoopScheduler()) {}

VeruToast::VeruToast(quarn::Property<Message>& message, Edge edge, double durationSeconds, Scheduler& scheduler)
    : Glib::ObjectBase("QuarnVeruToast"), message_(message), edge_(edge) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    symbol_ = Gtk::make_managed<VeruSymbolView>("checkmark.circle", 12);
    symbol_->setGradient(Veru::diagonalGradient());
    symbol_->set_valign(Gtk::Align::CENTER);
    row->append(*symbol_);
    text_ = &VeruText::label("", {.size = VeruText::calloutSize});
    text_->set_wrap(true);
    // The text wraps to at most two lines, and anything longer ends in an ellipsis.
    text_->set_lines(2);
    text_->set_ellipsize(Pango::EllipsizeMode::END);
    text_->set_max_width_chars(60);
    text_->set_valign(Gtk::Align::CENTER);
    row->append(*text_);

    auto* padded = Gtk::make_managed<VeruBin>();
    padded->setPadding(16, 10);
    padded->setChild(row);
    card_ = Gtk::make_managed<VeruSurface>(VeruLevel::floating, 22);
    card_->setChild(padded);
    card_->set_name("veru-toast");
    card_->set_halign(Gtk::Align::CENTER);
    card_->set_valign(Gtk::Align::CENTER);
    g_object_set(card_->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr);
    g_object_ref_sink(card_->gobj());  // kept while it is out of the slot

    click_ = Gtk::GestureClick::create();
    click_->signal_released().connect([this](int presses, double, double) {
        // The second release of a double click reports 2 presses and is ignored, so a double click
        // counts once. The presenter is null until the constructor's end and again during
        // destruction.
        if (presses == 1 && presenter_) presenter_->click();
    });
    card_->add_controller(click_);

    slot_ = Gtk::make_managed<TransitionSlot>();
    setChild(slot_);
    set_can_target(true);

    // The card follows the message; the presenter times it. GTK 4.8 has no
    // announcement call, so the card, a status element, takes the text as its label.
    connection_ = message_.observe([this](const Message& m) { show(m); });
    // A message set before the toast existed is shown at once.
    show(message_.get());
    presenter_ = std::make_unique<VeruToastPresenter>(message_, scheduler, durationSeconds, [this](const std::string& text) {
        announced_ = text;
        gtk_accessible_update_property(GTK_ACCESSIBLE(card_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
    });
}

VeruToast::~VeruToast() {
    // Disconnected before the presenter goes, since clearing the message would otherwise call
    // show() on a toast that is being destroyed.
    connection_.disconnect();
    presenter_.reset();  // clears a message still showing
    // Released after the presenter, whose announcement callback uses the card.
    g_object_unref(card_->gobj());
}

bool VeruToast::isShowing() const { return slot_->child() == card_; }

Gtk::Widget& VeruToast::card() { return *card_; }

void VeruToast::show(const Message& message) {
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    const VeruTransition transition = policy.reduceMotion ? VeruTransition::opacity() : VeruTransition::moveAndFade(edge_);
    const MotionAnimation animation = policy.resolve(MotionToken::spring);
    if (!message) {
        // The text and symbol are left as they were, so the card leaves with its last message
        // still on it.
        if (isShowing()) slot_->setChild(nullptr, transition, animation);
        return;
    }
    text_->set_text(message->text);
    symbol_->setSymbol(std::string(message->symbolName()));
    // A message that replaces another changes the card in place, without a second entrance.
    if (!isShowing()) slot_->setChild(card_, transition, animation);
}

}  // namespace quarn
