/*
 * Draws the assistant panel from a model the panel owns and passes the user's input back to that
 * model. Changes of the model's properties either schedule a rebuild of the scrolling content,
 * adjust which controls are enabled, or open and close the consent sheet. Rebuilds replace the
 * content wholesale, so raw pointers to its widgets are reset each time, while the question row is
 * kept as long as a provider is usable. Clicks do not alter the display directly: they call the
 * model, whose signals lead back here. The destructor cuts these connections before the model is
 * told to leave.
 */
#include "assistant/views/IntelligencePanel.hpp"

#include "app/AppEnvironment.hpp"
#include "assistant/views/ConsentSheet.hpp"
#include "assistant/views/MarkdownText.hpp"
#include "base/Dates.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/Veru.hpp"
#include "design/components/SectionLabel.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/CardView.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"

#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/grid.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/stringlist.h>

namespace quarn {

namespace {

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

constexpr DynamicColor kOrange{{0.95, 0.55, 0.1}, {1.0, 0.62, 0.2}};

constexpr const char* kStyle = R"(
.quarn-sending-card { border-radius: 10px; }
.quarn-sending-card.local { background-color: rgba(52, 199, 89, 0.12); }
.quarn-sending-card.remote { background-color: alpha(#2f6bff, 0.12); }
.quarn-intelligence-panel button.large { min-height: 32px; }
.quarn-intelligence-panel .quarn-markdown-text, .quarn-intelligence-panel .quarn-markdown-text text {
  background: transparent;
}
.quarn-intelligence-panel entry.quarn-question { background: none; border: none; box-shadow: none; outline: none; }
)";

// A button with a symbol and a title, its content spread over the whole button.
Gtk::Button& labelledButton(const std::string& title, const std::string& symbol) {
    // The title sits in a nested label rather than being the button's own, so the accessible name
    // is set separately.
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    content->set_halign(Gtk::Align::CENTER);
    content->append(*Gtk::make_managed<VeruSymbolView>(symbol, VeruText::bodySize));
    content->append(*Gtk::make_managed<Gtk::Label>(title));
    button->set_child(*content);
    button->set_hexpand(true);
    setAccessibleLabel(*button, title);
    return *button;
}

Gtk::Button& smallButton(const std::string& title) {
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    button->add_css_class("flat");
    button->set_valign(Gtk::Align::CENTER);
    return *button;
}

struct ActionSpec {
    AIAction action;
    const char* symbol;
};

// The order here is the order on screen, filled row by row in two columns. Translate is left out
// because it needs a language and has its own row.
const ActionSpec kActions[] = {
    {AIAction::summarize(), "text.alignleft"},
    {AIAction::explain(), "lightbulb"},
    {AIAction::extractTables(), "tablecells"},
    {AIAction::organize(), "list.bullet.rectangle"},
};

}  // namespace

// The environment is kept by reference and must outlive the panel. All subscriptions are stored in
// connections_ so that the destructor can end them, and the first drawing is done directly at the
// end, without waiting for a signal.
IntelligencePanel::IntelligencePanel(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state,
                                     AppEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      environment_(environment),
      model_(std::make_unique<IntelligencePanelModel>(IntelligencePanelModel::servicesFor(tab, state, environment))) {
    installViewStyle("IntelligencePanel", kStyle);
    set_name("intelligence-panel");
    add_css_class("quarn-intelligence-panel");
    set_hexpand(true);
    set_vexpand(true);

    auto& m = *model_;
    // The properties hold different types, so the lambda is generic and ignores the new value;
    // rebuild() reads the current ones from the model.
    auto rebuildOn = [this](auto& property) {
        connections_.push_back(property.signalChanged().connect([this](const auto&) { scheduleRebuild(); }));
    };
    rebuildOn(m.hasUsableProvider);
    rebuildOn(m.sendingTo);
    rebuildOn(m.answer);
    rebuildOn(m.answerMeta);
    rebuildOn(m.errorText);
    rebuildOn(m.historyRevision);
    // Enabling and disabling needs no new widgets, so this skips the rebuild and leaves the
    // content as it is.
    connections_.push_back(m.actionsDisabled.signalChanged().connect([this](bool) { updateSensitivity(); }));
    connections_.push_back(m.question.signalChanged().connect([this](const std::string& text) {
        // Typing sets the model's question, which signals back to this handler. The comparison
        // ends that loop and spares the entry a set_text() that could move the cursor; only a
        // change made elsewhere, such as the model clearing the question, gets through.
        if (question_ && question_->get_text().raw() != text) question_->set_text(text);
        updateSensitivity();
    }));
    // The sheet follows the pending request: a value opens it, and no value closes it.
    connections_.push_back(m.pending.signalChanged().connect([this](const auto&) { showSheet(); }));
    // A change of the settings elsewhere shows when the panel is drawn again.
    connections_.push_back(environment_.signalSettingsChanged().connect([this](const AppSettings&) {
        scheduleRebuild();
    }));
    historyMenu_ = std::make_unique<Gtk::Popover>();
    historyMenu_->set_has_arrow(false);
    historyDelete_ = Gtk::make_managed<Gtk::Button>(tr("Delete"));
    historyDelete_->add_css_class("flat");
    historyDelete_->add_css_class("destructive-action");
    historyDelete_->signal_clicked().connect([this] {
        historyMenu_->popdown();
        // menuEntry_ was set by the row that opened the menu. It is reset after use so that the id
        // of a deleted entry does not linger.
        if (menuEntry_) model_->deleteEntry(*menuEntry_);
        menuEntry_.reset();
    });
    historyMenu_->set_child(*historyDelete_);
    // The popover is attached by hand instead of through a container, so the destructor has to
    // unparent it by hand too.
    historyMenu_->set_parent(*this);
    rebuild();
}

// The idle callback and the subscriptions go first, because leave() may change properties and
// their handlers would then work on a panel being torn down. Hiding and dropping the sheet runs
// neither of its actions, so closing the panel does not confirm a request.
IntelligencePanel::~IntelligencePanel() {
    if (historyMenu_->get_parent()) historyMenu_->unparent();
    rebuildIdle_.disconnect();
    for (auto& c : connections_) c.disconnect();
    if (sheet_) {
        sheet_->hide();
        sheet_.reset();
    }
    // Leaving the screen ends the send in flight without showing anything.
    model_->leave();
}

// Gives null for a kind without a button, and for each kind while no provider is usable. The
// pointer is good only until the next rebuild, which replaces the buttons.
Gtk::Button* IntelligencePanel::actionButton(AIAction::Kind kind) const {
    if (kind == AIAction::Kind::translate) return translate_;
    for (const auto& [k, button] : actions_) {
        if (k == kind) return button;
    }
    return nullptr;
}

// Gathers changes into one redraw: if sendingTo, answer and answerMeta change in the same turn,
// the first schedules the idle call and the other two return early. The delay also matters for
// clicks, since a rebuild inside a handler would destroy the button that is still emitting its
// signal.
void IntelligencePanel::scheduleRebuild() {
    if (rebuildIdle_.connected()) return;
    rebuildIdle_ = Glib::signal_idle().connect(
        [this] {
            rebuild();
            // Returning false makes the idle callback run once.
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

// Chooses between the state view and the content, then makes the content anew from the model. It
// is called directly by the constructor and otherwise from the idle callback.
void IntelligencePanel::rebuild() {
    // Disconnecting first lets a change that arrives during the rebuild schedule another one,
    // since scheduleRebuild() looks at whether this connection is still live.
    rebuildIdle_.disconnect();
    auto& m = *model_;
    // The state view and the content are exclusive; the question row survives
    // rebuilds so that its text and focus stay.
    if (!m.hasUsableProvider()) {
        // Removing a managed widget from its parent releases it with its children, so the pointers
        // to them are cleared in the same step. A null scroller_ also tells a later rebuild to
        // create the scroller and the question row again.
        if (scroller_) {
            remove(*scroller_);
            scroller_ = nullptr;
            stack_ = nullptr;
        }
        if (questionRow_) {
            remove(*questionRow_);
            questionRow_ = nullptr;
            question_ = nullptr;
            ask_ = nullptr;
        }
        if (!stateView_) {
            auto* view = Gtk::make_managed<StateView>(
                "sparkles", tr("No model configured"),
                tr("Quarn Intelligence uses your own model: a local endpoint on this computer or an API key you "
                   "provide. Nothing is configured yet."),
                Veru::secondary, tr("Open Settings"), [this] { model_->openSettings(); }, false);
            view->set_vexpand(true);
            view->set_valign(Gtk::Align::CENTER);
            stateView_ = view;
            append(*view);
        }
        // These widgets lived inside the removed content. updateSensitivity() and actionButton()
        // can still be called in this state and rely on the null pointers and the empty list.
        actions_.clear();
        translate_ = nullptr;
        picker_ = nullptr;
        stop_ = copy_ = erase_ = nullptr;
        answerText_ = nullptr;
        errorLabel_ = nullptr;
        sendingCard_ = nullptr;
        historyRows_.clear();
        return;
    }
    if (stateView_) {
        remove(*stateView_);
        stateView_ = nullptr;
    }

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    stack->set_margin(14);
    stack->set_halign(Gtk::Align::FILL);
    actions_.clear();
    // The widgets behind these pointers appear only under some conditions, so they start as null
    // and are set again by the build methods that run. translate_ and picker_ are not listed
    // because buildActions() assigns them every time.
    stop_ = copy_ = erase_ = nullptr;
    answerText_ = nullptr;
    errorLabel_ = nullptr;
    sendingCard_ = nullptr;
    historyRows_.clear();
    buildActions(*stack);
    // Each section depends on its own property, so an error can stand above an answer that is
    // still set. The call order is the order from top to bottom.
    if (m.sendingTo()) buildSendingCard(*stack, *m.sendingTo());
    if (m.errorText()) buildError(*stack, *m.errorText());
    if (m.answer()) buildAnswer(*stack, *m.answer());
    buildHistory(*stack);

    // Reached on the first rebuild with a usable provider, and again after the state view has been
    // shown. Other rebuilds only swap the scroller's child.
    if (!scroller_) {
        scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller_->set_overlay_scrolling(false);
        scroller_->set_vexpand(true);
        prepend(*scroller_);
        auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
        divider->add_css_class("veru-hairline");
        insert_child_after(*divider, *scroller_);
        buildQuestionRow();
    }
    // Keep the reading position across rebuilds.
    double position = scroller_->get_vadjustment()->get_value();
    // Replacing the child releases the old stack, including the buttons and labels of the previous
    // rebuild. The scroll value is read before this, because the new child may change it.
    scroller_->set_child(*stack);
    stack_ = stack;
    scroller_->get_vadjustment()->set_value(position);
    // Newly made buttons start enabled and actionsDisabled does not signal without a change, so
    // the current state has to be applied by hand.
    updateSensitivity();
}

void IntelligencePanel::buildActions(Gtk::Box& stack) {
    auto& m = *model_;
    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_homogeneous(true);
    grid->set_row_spacing(8);
    grid->set_column_spacing(8);
    int index = 0;
    for (const auto& entry : kActions) {
        Gtk::Button& button = labelledButton(entry.action.title(), entry.symbol);
        button.add_css_class("large");
        button.set_size_request(10, -1);
        AIAction action = entry.action;
        // The handler keeps its own copy of the action and only asks the model to start; the
        // consent sheet comes later, through the pending property.
        button.signal_clicked().connect([this, action] { model_->startAction(action); });
        // The index gives column and row: the fourth action has index 3, so 3 % 2 = 1 and 3 / 2 =
        // 1 put it in the right column of the second row.
        grid->attach(button, index % 2, index / 2);
        actions_.emplace_back(action.kind, &button);
        ++index;
    }
    section->append(*grid);

    auto* translateRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    translate_ = &labelledButton(tr("Translate"), "translate");
    // The language is read at the time of the click, so a choice made in the picker after this
    // button was built is honoured.
    translate_->signal_clicked().connect([this] { model_->startAction(AIAction::translate(model_->language())); });
    translateRow->append(*translate_);
    const auto& languages = IntelligencePanelModel::targetLanguages();
    auto list = Gtk::StringList::create({});
    // Stays at the first entry when the model's language is not in the list.
    guint selected = 0;
    for (guint i = 0; i < languages.size(); ++i) {
        list->append(languages[i]);
        if (languages[i] == m.language()) selected = i;
    }
    picker_ = Gtk::make_managed<Gtk::DropDown>(list);
    // Selected before the handler below is connected, so drawing the panel does not write a
    // language into the model.
    picker_->set_selected(selected);
    setAccessibleLabel(*picker_, tr("Target language"));
    picker_->property_selected().signal_changed().connect([this] {
        const auto& languages = IntelligencePanelModel::targetLanguages();
        guint i = picker_->get_selected();
        // With nothing selected GTK reports the largest guint value, which this bound rejects
        // along with other positions past the end.
        if (i < languages.size()) model_->language = languages[i];
    });
    translateRow->append(*picker_);
    section->append(*translateRow);

    Gtk::Label& note = VeruText::label(
        tr("Nothing is sent until you confirm. You will see exactly what leaves the browser, and where it goes."),
        {.size = VeruText::captionSize}, VeruText::Style::tertiary);
    note.set_wrap(true);
    note.set_xalign(0);
    section->append(note);
    stack.append(*section);
}

// The provider is read only while the card is built; the Stop handler goes through the model and
// keeps no reference to it.
void IntelligencePanel::buildSendingCard(Gtk::Box& stack, const AIProviderConfig& provider) {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    card->set_name("sending-card");
    card->add_css_class("quarn-sending-card");
    // The class selects one of the two background tints in kStyle, so the card shows at a glance
    // whether the content stays on this computer.
    card->add_css_class(provider.isLocalEndpoint() ? "local" : "remote");
    auto* progress = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::ring, 2);
    progress->set_size_request(16, 16);
    progress->set_valign(Gtk::Align::CENTER);
    progress->set_margin_start(10);
    card->append(*progress);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    lines->set_margin_top(10);
    lines->set_margin_bottom(10);
    lines->set_hexpand(true);
    lines->append(VeruText::label(tr("Using this page's content"),
                                  {.size = VeruText::calloutSize, .weight = VeruText::semibold}));
    Gtk::Label& destination = VeruText::label(IntelligencePanelModel::destinationLine(provider),
                                              {.size = VeruText::captionSize}, VeruText::Style::secondary);
    destination.set_wrap(true);
    destination.set_xalign(0);
    lines->append(destination);
    card->append(*lines);
    stop_ = &smallButton(tr("Stop"));
    stop_->set_margin_end(10);
    stop_->signal_clicked().connect([this] { model_->stop(); });
    card->append(*stop_);
    // The card's name joins the heading and the destination, so assistive technology can announce
    // both as one.
    setAccessibleLabel(*card, tr("Using this page's content") + ", " + IntelligencePanelModel::destinationLine(provider));
    sendingCard_ = card;
    stack.append(*card);
}

// Model errors can contain long unbroken parts such as addresses, hence wrapping that may also
// break inside a word.
void IntelligencePanel::buildError(Gtk::Box& stack, const std::string& text) {
    auto* card = Gtk::make_managed<CardView>(CardStyle{.cornerRadius = 10});
    card->set_hexpand(true);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_margin(10);
    auto* icon = Gtk::make_managed<VeruSymbolView>("exclamationmark.triangle", VeruText::calloutSize);
    icon->setColor(kOrange);
    icon->set_valign(Gtk::Align::START);
    row->append(*icon);
    errorLabel_ = &VeruText::label(text, {.size = VeruText::calloutSize});
    errorLabel_->set_wrap(true);
    errorLabel_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    errorLabel_->set_xalign(0);
    errorLabel_->set_hexpand(true);
    // Only the light variant is used for the text, while the icon above receives both.
    VeruText::setFixedColor(*errorLabel_, kOrange.light.red, kOrange.light.green, kOrange.light.blue);
    row->append(*errorLabel_);
    card->setChild(row);
    stack.append(*card);
}

// The answer is handed to MarkdownText for drawing, but Copy asks the model for the text, so the
// clipboard does not depend on how the answer is displayed.
void IntelligencePanel::buildAnswer(Gtk::Box& stack, const std::string& answer) {
    auto* card = Gtk::make_managed<CardView>(CardStyle{.cornerRadius = 10});
    card->set_name("answer-card");
    card->set_hexpand(true);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    column->set_margin(12);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    Gtk::Label& meta = VeruText::label(model_->answerMeta(), {.size = VeruText::captionSize}, VeruText::Style::secondary);
    meta.set_hexpand(true);
    meta.set_ellipsize(Pango::EllipsizeMode::END);
    header->append(meta);
    copy_ = &smallButton(tr("Copy"));
    copy_->signal_clicked().connect([this] {
        // When the model has nothing to copy, the clipboard keeps its content.
        if (auto text = model_->copyAnswer()) get_clipboard()->set_text(*text);
    });
    header->append(*copy_);
    column->append(*header);
    answerText_ = Gtk::make_managed<MarkdownText>(answer);
    column->append(*answerText_);
    Gtk::Label& disclaimer =
        VeruText::label(tr("Generated by a model: it can be wrong. Check important facts against the page."),
                        {.size = 9}, VeruText::Style::tertiary);
    disclaimer.set_wrap(true);
    disclaimer.set_xalign(0);
    column->append(disclaimer);
    card->setChild(column);
    stack.append(*card);
}

// Without entries the whole section is left out and erase_ stays null. The rows are a local copy,
// so whatever a handler needs later is copied into it.
void IntelligencePanel::buildHistory(Gtk::Box& stack) {
    const auto rows = model_->historyRows();
    if (rows.empty()) return;
    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->set_margin_top(6);
    auto* label = Gtk::make_managed<SectionLabel>(tr("History on this computer"));
    label->set_hexpand(true);
    header->append(*label);
    erase_ = &smallButton(tr("Erase"));
    erase_->signal_clicked().connect([this] { model_->eraseHistory(); });
    header->append(*erase_);
    section->append(*header);

    // Taken once for the whole list, so all relative dates are measured from the same moment.
    const Date now = std::chrono::system_clock::now();
    for (const auto& entry : rows) {
        auto* labels = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        // An entry without a question is titled by its action, so no row is left without a
        // heading.
        Gtk::Label& title = VeruText::label(entry.question.empty() ? entry.action : entry.question,
                                            {.size = 12, .weight = VeruText::medium});
        title.set_ellipsize(Pango::EllipsizeMode::END);
        title.set_single_line_mode(true);
        labels->append(title);
        Gtk::Label& details = VeruText::label(
            trFormat("%s · %s · %s", {entry.pageHost, formatRelativeDate(entry.date, now, RelativeDateStyle::abbreviated),
                                      entry.providerName}),
            {.size = 10}, VeruText::Style::secondary);
        details.set_ellipsize(Pango::EllipsizeMode::END);
        details.set_single_line_mode(true);
        labels->append(details);

        auto* expander = Gtk::make_managed<Gtk::Expander>();
        expander->set_label_widget(*labels);
        // Each rebuild makes new expanders, so rows the user had opened are closed again
        // afterwards.
        expander->set_expanded(false);
        // The answer is drawn only when the row is first opened.
        std::string answer = entry.answer;
        expander->property_expanded().signal_changed().connect([expander, answer] {
            // Closing the row and opening it again finds the child already there: for open, close,
            // open, the text is built once, at the first step. The captured pointer is valid
            // because the handler belongs to the expander's own property.
            if (!expander->get_expanded() || expander->get_child()) return;
            auto* text = Gtk::make_managed<MarkdownText>(answer);
            text->set_margin_top(4);
            expander->set_child(*text);
        });

        // The row's context menu: one destructive item, shared by all rows.
        Uuid id = entry.id;
        auto click = Gtk::GestureClick::create();
        click->set_button(GDK_BUTTON_SECONDARY);
        click->signal_pressed().connect([this, expander, id](int, double x, double y) {
            double px = x, py = y;
            // The click arrives in the expander's coordinates, but the popover hangs on the panel,
            // so the point is converted. If that fails, px and py are meant to fall back on the
            // raw values they start with.
            expander->translate_coordinates(*this, x, y, px, py);
            // The shared Delete button learns its target only from this field, so it has to be set
            // before the menu opens.
            menuEntry_ = id;
            historyMenu_->set_pointing_to(Gdk::Rectangle(int(px), int(py), 1, 1));
            historyMenu_->popup();
        });
        expander->add_controller(click);

        historyRows_.push_back({entry.id, expander});
        section->append(*expander);
    }
    stack.append(*section);
}

// Called together with the creation of the scroller, not on each rebuild, so a half-typed question
// and the focus are not lost.
void IntelligencePanel::buildQuestionRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_margin(10);
    question_ = Gtk::make_managed<Gtk::Entry>();
    question_->set_name("question-field");
    question_->add_css_class("quarn-question");
    question_->set_has_frame(false);
    question_->set_hexpand(true);
    question_->set_placeholder_text(tr("Ask about this page…"));
    setAccessibleLabel(*question_, tr("Question about this page"));
    // Filled before the change handler is connected, so restoring the text does not count as
    // typing.
    question_->set_text(model_->question());
    question_->signal_changed().connect([this] { model_->question = question_->get_text(); });
    question_->signal_activate().connect([this] { model_->ask(); });
    row->append(*question_);
    ask_ = Gtk::make_managed<VeruIconButton>("arrow.up.circle.fill", tr("Ask"), false, Veru::accent, 26,
                                             [this] { model_->ask(); });
    row->append(*ask_);
    questionRow_ = row;
    append(*row);
}

// Safe to call in either display state: with the state view shown, the list is empty and the
// pointers are null. Asking has its own condition, which is why a change of the question also
// leads here.
void IntelligencePanel::updateSensitivity() {
    const bool disabled = model_->actionsDisabled();
    for (const auto& [kind, button] : actions_) button->set_sensitive(!disabled);
    if (translate_) translate_->set_sensitive(!disabled);
    if (ask_) ask_->set_sensitive(model_->canAsk());
}

// Brings the sheet in line with the model's pending request. Cancelling or confirming calls the
// model, and it is the request's disappearance that closes the sheet, so both ways end in the same
// branch.
void IntelligencePanel::showSheet() {
    const auto& pending = model_->pending();
    if (!pending) {
        if (sheet_) {
            // Dropped on the next turn: this may run inside one of the sheet's own handlers.
            auto* sheet = sheet_.release();
            // release() has already emptied sheet_, so a new request can open a new sheet before
            // the old one is deleted. Hiding at once makes the delay invisible.
            sheet->hide();
            Glib::signal_idle().connect_once([sheet] { delete sheet; });
        }
        return;
    }
    // One sheet at a time: an open one stays and goes on showing the request it was built from.
    if (sheet_) return;
    sheet_ = std::make_unique<ConsentSheet>(
        *pending, [this] { model_->cancelPending(); }, [this] { model_->confirmPending(); });
    // While the panel is not inside a window the root is no Gtk::Window, the cast gives null, and
    // the sheet opens without a parent.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) sheet_->set_transient_for(*window);
    sheet_->present();
    // The confirming button gets the focus, so Return confirms straight away; the sheet's key
    // handler treats Return differently only when Cancel is focused.
    sheet_->sendButton().grab_focus();
}

}  // namespace quarn
