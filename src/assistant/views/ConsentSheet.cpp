/*
 * Builds a modal window that lays out one prepared request and turns the ways of leaving it into a
 * single yes or no. The constructor reads the request once, fills the summary, the notice and the
 * message box from it, and wires buttons, keys and window closing to finish(). That method runs
 * one of the two stored actions, at most once. The sheet does not close itself: whoever owns it
 * has to hide and destroy it in response to the action.
 */
#include "assistant/views/ConsentSheet.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Text.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/window/ViewStyle.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>

namespace quarn {

namespace {

// The GTK call takes a variadic list of property and value pairs, which has to end with -1.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

constexpr DynamicColor kGreen{{0.2, 0.7, 0.33}, {0.25, 0.82, 0.4}};
constexpr DynamicColor kOrange{{0.95, 0.55, 0.1}, {1.0, 0.62, 0.2}};

constexpr const char* kCss = R"(
.quarn-consent-text-box {
  border-radius: 6px;
  box-shadow: inset 0 0 0 1px alpha(currentColor, 0.10);
}
.quarn-consent-text-box textview, .quarn-consent-text-box textview text { background: transparent; }
)";

// Wrapping text led by a symbol, all in one colour (or the style when no colour).
Gtk::Box& symbolText(const std::string& text, const std::string& symbol, const DynamicColor* color,
                     VeruText::Style style = VeruText::Style::primary) {
    // The row and its children are managed, so they belong to whichever container the returned
    // reference is appended to.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<VeruSymbolView>(symbol, VeruText::calloutSize);
    if (color) icon->setColor(*color);
    icon->set_valign(Gtk::Align::START);
    row->append(*icon);
    Gtk::Label& label = VeruText::label(text, {.size = VeruText::calloutSize}, style);
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_xalign(0);
    label.set_hexpand(true);
    if (color) {
        // The symbol gets the whole colour pair, but the label's fixed colour takes plain
        // components, so the text keeps the light variant.
        Rgba c = color->light;
        VeruText::setFixedColor(label, c.red, c.green, c.blue);
    }
    row->append(label);
    return *row;
}

Gtk::Label& caption(const std::string& text, VeruText::Style style) {
    Gtk::Label& label = VeruText::label(text, {.size = VeruText::captionSize}, style);
    label.set_wrap(true);
    label.set_xalign(0);
    return label;
}

}  // namespace

// The request is needed only while this constructor runs: its texts are copied into labels, the
// buffer and members, and the handlers capture nothing but this. The caller may therefore drop the
// request from inside one of the actions.
ConsentSheet::ConsentSheet(const PendingAIRequest& request, std::function<void()> cancel, std::function<void()> send)
    : cancel_(std::move(cancel)), send_(std::move(send)) {
    installViewStyle("consent-sheet", kCss);
    set_name("consent-sheet");
    set_title(tr("Send this page's content?"));
    set_modal(true);
    set_resizable(false);
    set_default_size(kWidth, -1);

    const AIProviderConfig& provider = request.provider;
    // This one answer decides the title symbol, the notice with its symbol and colour, and the
    // wording of the confirming button, so these cannot contradict each other.
    const bool local = provider.isLocalEndpoint();
    const auto included = int64_t(text::graphemeCount(request.prepared.includedText));

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    stack->set_margin(20);
    // The 20 pixel margins on both sides are taken off the window width: 560 - 40 leaves 520 for
    // the content.
    stack->set_size_request(kWidth - 40, -1);

    // Title
    symbol_ = local ? "desktopcomputer" : "paperplane";
    auto* title = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    title->append(*Gtk::make_managed<VeruSymbolView>(symbol_, VeruText::title3Size));
    title->append(VeruText::label(tr("Send this page's content?"),
                                  {.size = VeruText::title3Size, .weight = VeruText::semibold}));
    stack->append(*title);

    // Summary
    summary_ = {request.action.title(),
                trFormat("%s \u2014 %s", {provider.name, IntelligencePanelModel::hostOfBaseURL(provider.baseURL)}),
                provider.model, trFormat("%s characters of page text", {formatCount(included)})};
    // These names pair with summary_ by position, so a change of order or number must be made in
    // both lists and in the loop's bound of 4.
    const char* labels[] = {"Task", "Destination", "Model", "Size"};
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_spacing(12);
    grid->set_row_spacing(4);
    for (int row = 0; row < 4; ++row) {
        Gtk::Label& name = VeruText::label(tr(labels[row]), {.size = VeruText::calloutSize}, VeruText::Style::secondary);
        Gtk::Label& value = VeruText::label(summary_[row], {.size = VeruText::calloutSize});
        value.set_wrap(true);
        value.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        value.set_xalign(0);
        value.set_hexpand(true);
        value.set_selectable(false);
        grid->attach(name, 0, row);
        grid->attach(value, 1, row);
    }
    stack->append(*grid);

    // Where the text goes
    notice_ = local ? tr("This endpoint runs on this computer: the content does not leave your computer.")
                    : tr("This is a remote service. The text below will leave your computer and be handled under "
                         "that provider's terms.");
    stack->append(symbolText(notice_, local ? "lock.shield" : "exclamationmark.triangle", local ? &kGreen : &kOrange));
    // The row appears only for a shortened page. It reuses the count from the summary, so the two
    // figures agree.
    if (request.prepared.wasTruncated) {
        stack->append(symbolText(trFormat("The page is longer than the limit: only the first %s of %s characters are "
                                          "included. The model will be told.",
                                          {formatCount(included), formatCount(request.prepared.originalLength)}),
                                 "scissors", nullptr, VeruText::Style::secondary));
    }

    // The exact message, in a box of fixed height
    stack->append(caption(tr("Content that will be sent"), VeruText::Style::secondary));
    message_.set_name("consent-message");
    message_.set_editable(false);
    message_.set_cursor_visible(false);
    message_.set_monospace(true);
    message_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    message_.set_left_margin(8);
    message_.set_right_margin(8);
    message_.set_top_margin(8);
    message_.set_bottom_margin(8);
    // This is the whole user message, whereas the size in the summary counts only the included
    // page text, so the two lengths need not match.
    message_.get_buffer()->set_text(request.prepared.userMessage);
    setAccessibleLabel(message_, tr("Content that will be sent"));
    {
        // The tag covers the text present when it is applied, so this has to follow set_text();
        // text put in later would not be guaranteed the font.
        auto tag = message_.get_buffer()->create_tag("message-font");
        tag->property_font() = "monospace 11px";
        message_.get_buffer()->apply_tag(tag, message_.get_buffer()->begin(), message_.get_buffer()->end());
    }
    auto* box = Gtk::make_managed<Gtk::ScrolledWindow>();
    box->add_css_class("quarn-consent-text-box");
    box->add_css_class("veru-bg-surface-fill");
    // Equal minimum and maximum heights, with the natural height not passed on, keep a long
    // message from stretching the window. The scrollbar is permanently visible and takes its own
    // space, which shows that there may be more to read.
    box->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::ALWAYS);
    box->set_overlay_scrolling(false);
    box->set_min_content_height(kTextBoxHeight);
    box->set_max_content_height(kTextBoxHeight);
    box->set_propagate_natural_height(false);
    box->set_size_request(-1, kTextBoxHeight);
    box->set_hexpand(true);
    // The text view and both buttons are members rather than managed widgets, so their lifetime is
    // that of the sheet and the accessors stay valid as long as it exists.
    box->set_child(message_);
    stack->append(*box);
    stack->append(caption(
        tr("Check that it contains nothing private (messages, account details). Cookies and passwords are never "
           "included."),
        VeruText::Style::tertiary));

    // Buttons
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    cancelButton_.set_label(tr("Cancel"));
    sendButton_.set_label(local ? tr("Process Locally") : tr("Send"));
    sendButton_.add_css_class("suggested-action");
    cancelButton_.signal_clicked().connect([this] { finish(false); });
    sendButton_.signal_clicked().connect([this] { finish(true); });
    buttons->append(cancelButton_);
    buttons->append(sendButton_);
    stack->append(*buttons);
    set_child(*stack);
    set_default_widget(sendButton_);

    // Escape cancels; Return confirms unless Cancel has the focus.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees a key before the focused widget does. Otherwise the
    // text view or a focused button could use up Return or Escape first.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The false passed to connect() runs this handler ahead of the default one, so that returning
    // true stops the key there.
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key == GDK_KEY_Escape) {
                finish(false);
                return true;
            }
            // With the focus on Cancel the key is passed on, and the button is activated by it as
            // usual; confirming here would do the opposite of what the focus shows.
            if ((key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) && !cancelButton_.has_focus()) {
                finish(true);
                return true;
            }
            return false;
        },
        false);
    add_controller(keys);
    // Any other dismissal is a cancel.
    signal_close_request().connect(
        [this] {
            // Returning true holds back the default close handling, so the window stays until its
            // owner takes it down. After a decision the close request does nothing more, because
            // finish() returns early.
            finish(false);
            return true;
        },
        false);
}

// Both buttons, the keys and the close request end here. The flag is set before the action runs,
// so a second event raised while the action is working, such as a close request after Send, cannot
// run another action.
void ConsentSheet::finish(bool confirmed) {
    if (finished_) return;
    finished_ = true;
    // The owner closes and drops the sheet from inside these actions.
    auto action = confirmed ? send_ : cancel_;
    // The call goes through a local copy because the action may destroy this object along with
    // send_ and cancel_. Nothing after it may touch a member.
    if (action) action();
}

}  // namespace quarn
