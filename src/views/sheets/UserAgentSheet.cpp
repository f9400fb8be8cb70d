/*
 * Builds a sheet around one text view whose content is checked on every change and handed to
 * UserAgentModel when applied. Typing, presets and the stored setting all end in refreshApply(),
 * which turns the model's verdict into the default button's sensitivity and the note's text. That
 * sensitivity is then the gate apply() consults, so the button and the Return key obey the same
 * rule. The constructor fills in the stored text last, because checking it touches the field, the
 * note and the default button.
 */
#include "views/sheets/UserAgentSheet.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"
#include "windows/presenters/UserAgentModel.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

namespace quarn {

namespace {

constexpr int kWidth = 520;
constexpr int kLines = 3;

constexpr const char* kCss = R"(
.quarn-user-agent-field { border-radius: 6px; padding: 4px 6px; }
)";

}  // namespace

UserAgentSheet::UserAgentSheet(BrowserWindowState& state) : SheetView(kWidth), state_(state) {
    installViewStyle("UserAgentSheet", kCss);
    set_name("user-agent-sheet");
    addHeading(tr("User Agent"), "person.text.rectangle");

    auto* warning = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<VeruSymbolView>("exclamationmark.triangle", VeruText::calloutSize);
    icon->setColor(Veru::secondary);
    icon->set_valign(Gtk::Align::START);
    warning->append(*icon);
    auto& text = VeruText::label(
        tr("Changing the user agent only changes how Quarn Browser introduces itself. Pages are still rendered by "
           "WebKit, so sites that receive another browser's name may send code that does not work here, or lock "
           "features."),
        {.size = VeruText::calloutSize}, VeruText::Style::secondary);
    wrapWithinSheet(text);
    warning->append(text);
    append(*warning);

    field_ = Gtk::make_managed<Gtk::TextView>();
    field_->set_name("user-agent-field");
    field_->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    // Tab moves the focus on to the next control instead of inserting a tab character into the
    // text.
    field_->set_accepts_tab(false);
    field_->add_css_class("quarn-user-agent-field");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_has_frame(true);
    scroller->set_child(*field_);
    // Room for three lines, and no more before it scrolls.
    const int lineHeight = field_->create_pango_layout("Xg")->get_logical_extents().get_height() / PANGO_SCALE;
    // Three lines plus 12 pixels of extra room: with a line height of 17 this gives 17 * 3 + 12 =
    // 63. Minimum and maximum are set to the same value, so the sheet keeps its height however
    // long the text grows.
    const int height = lineHeight * kLines + 12;
    scroller->set_min_content_height(height);
    scroller->set_max_content_height(height);
    append(*scroller);

    // Starts empty; refreshApply() fills it and decides whether it is visible.
    note_ = &VeruText::label("", {.size = VeruText::calloutSize}, VeruText::Style::secondary);
    note_->set_name("user-agent-note");
    note_->set_xalign(0);
    append(*note_);

    presets_ = Gtk::make_managed<Gtk::MenuButton>();
    presets_->set_name("user-agent-presets");
    presets_->set_label(tr("Presets"));
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    auto* items = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // Each button's handler owns its copy of the agent text, so it doesn't depend on the preset
    // list after the constructor returns. A choice replaces the field's text and is checked like
    // typed text; nothing is applied until the user confirms.
    auto addItem = [this, popover, items](const std::string& title, std::string agent) {
        auto* item = Gtk::make_managed<Gtk::Button>(title);
        item->add_css_class("flat");
        item->set_name("user-agent-preset");
        if (auto* label = dynamic_cast<Gtk::Label*>(item->get_child())) label->set_xalign(0);
        item->signal_clicked().connect([this, popover, agent = std::move(agent)] {
            popover->popdown();
            setText(agent);
        });
        items->append(*item);
    };
    addItem(tr("Default (Quarn Browser)"), "");
    for (const auto& preset : UserAgentModel::presets()) addItem(preset.name, preset.text);
    popover->set_child(*items);
    presets_->set_popover(*popover);
    presets_->set_halign(Gtk::Align::START);

    // Creates the cancel and default buttons, so the two connections below and the first
    // refreshApply() must come after it.
    addButtonRow(presets_, tr("Apply and Reload"), false);
    cancelButton().signal_clicked().connect([this] {
        if (state_.sheet() != OverlaySheet::none) state_.sheet = OverlaySheet::none;
    });
    defaultButton().signal_clicked().connect([this] { apply(); });

    // Return applies; Shift+Return still breaks the line (and then cannot be applied).
    auto keys = Gtk::EventControllerKey::create();
    // The capture phase sees the key before the text view does; in a later phase the view would
    // already have taken Return as a line break.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType modifiers) {
            if ((key != GDK_KEY_Return && key != GDK_KEY_KP_Enter) ||
                (modifiers & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK)
                return false;
            // The key is consumed even when apply() declines because the button is insensitive, so
            // plain Return never adds a line break to the text.
            apply();
            return true;
        },
        false);
    field_->add_controller(keys);

    field_->get_buffer()->signal_changed().connect([this] { refreshApply(); });
    setText(state_.environment.settings().customUserAgent);
}

std::string UserAgentSheet::text() const {
    return field_->get_buffer()->get_text();
}

void UserAgentSheet::setText(const std::string& text) {
    field_->get_buffer()->set_text(text);
    // Called directly as well, because the buffer need not emit its changed signal when the new
    // text leaves an empty buffer empty. The button and note are then still brought up to date.
    refreshApply();
}

void UserAgentSheet::refreshApply() {
    // An empty optional means the text can be applied. Otherwise it holds the message for the
    // note, which is hidden when there is none so that it takes no room in the column.
    const auto problem = UserAgentModel::problem(text());
    defaultButton().set_sensitive(!problem);
    note_->set_text(problem.value_or(""));
    note_->set_visible(problem.has_value());
}

void UserAgentSheet::apply() {
    // The Return handler calls this without going through the button, so the insensitive state has
    // to be checked here too.
    if (!defaultButton().get_sensitive()) return;
    UserAgentModel::apply(state_, text());
}

}  // namespace quarn
