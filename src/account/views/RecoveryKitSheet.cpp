/*
 * Builds the modal window that shows a recovery key and holds it open until the user has confirmed
 * keeping it. The constructor derives the key text once into keyText_, and copying, saving and
 * printing all work from that string. Leaving takes two steps: the check box enables Done, whose
 * click runs the callback handed in, and finish() then raises the finishing_ flag that the close
 * handler tests. The parent window is blocked through a connection of its own, which finish() and
 * the destructor both cut.
 */
#include "account/views/RecoveryKitSheet.hpp"

#include "base/Files.hpp"
#include "base/I18n.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/popover.h>
#include <gtkmm/printoperation.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

namespace quarn {

namespace {

// The box behind the key: an opaque light grey on light, a faint lift on dark.
void installStyle() {
    // The provider is added for the whole display, so one call serves every later sheet. Without
    // the flag each new sheet would stack another copy of the same rules.
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    // The two colour rules match only below an ancestor that has the class veru-light or
    // veru-dark. Without either, these rules give the box its padding and round corners but no
    // background.
    provider->load_from_data(
        ".recovery-key-box { border-radius: 10px; padding: 12px; }\n"
        ".veru-light .recovery-key-box { background-color: rgb(246, 246, 246); }\n"
        ".veru-dark .recovery-key-box { background-color: rgba(255, 255, 255, 0.055); }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Box& labelWithSymbol(const std::string& symbol, Gtk::Label& label, double size) {
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    box.append(*Gtk::make_managed<VeruSymbolView>(symbol, size));
    box.append(label);
    return box;
}

}  // namespace

// The kit is read only while the sheet is being built; afterwards just its text is held. The
// callback is moved in and may be empty, which the Done handler checks for.
RecoveryKitSheet::RecoveryKitSheet(Gtk::Window& parent, const SyncCrypto::RecoveryKit& kit,
                                   std::function<void()> done)
    : keyText_(SyncCrypto::recoveryKeyText(kit).value_or(std::string())), doneAction_(std::move(done)) {
    installStyle();
    set_title(tr("Your recovery key"));
    set_transient_for(parent);
    set_modal(true);
    // This takes the close button off the title bar, but a close request can still arrive another
    // way, so the handler at the end of the constructor is needed as well.
    set_deletable(false);
    set_resizable(false);
    set_default_size(kWidth, -1);
    set_size_request(kWidth, -1);
    set_name("recovery-sheet");
    VeruAppearance::followSystem(*this);

    auto& column = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    column.set_margin(22);

    auto& title = VeruText::label(tr("Your recovery key"), {.size = VeruText::title2Size, .weight = VeruText::semibold});
    column.append(labelWithSymbol("key.fill", title, 17));

    auto& explanation = VeruText::label(
        tr("If you lose every passkey and every device, this key is the only way back into your account and your "
           "synchronized data. It is shown only now, and the server does not have it. Keep it somewhere safe and "
           "offline."),
        {.size = VeruText::calloutSize}, VeruText::Style::secondary);
    explanation.set_wrap(true);
    explanation.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // A width of one character makes the label ask for almost no natural width, so the long text
    // wraps inside the sheet instead of stretching it. The horizontal expansion then gives the
    // label the full column.
    explanation.set_max_width_chars(1);
    explanation.set_hexpand(true);
    column.append(explanation);

    auto& key = VeruText::label(keyText_, {.size = VeruText::bodySize, .family = VeruText::Family::monospace});
    key.set_name("recovery-key");
    key.set_selectable(true);
    key.set_wrap(true);
    // The key may have to break at a place without a space, so wrapping is allowed between any two
    // characters.
    key.set_wrap_mode(Pango::WrapMode::CHAR);
    key.set_max_width_chars(1);
    key.set_hexpand(true);
    key.add_css_class("recovery-key-box");
    column.append(key);

    auto& actions = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    copy_ = Gtk::make_managed<Gtk::Button>();
    copy_->set_name("recovery-copy");
    copyLabel_ = Gtk::make_managed<Gtk::Label>(tr("Copy"));
    auto& copyContent = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    copySymbol_ = Gtk::make_managed<VeruSymbolView>("doc.on.doc", 13);
    copyContent.append(*copySymbol_);
    copyContent.append(*copyLabel_);
    copy_->set_child(copyContent);
    copy_->signal_clicked().connect([this] { copyKey(); });
    actions.append(*copy_);

    share_ = Gtk::make_managed<Gtk::MenuButton>();
    share_->set_name("recovery-share");
    auto& shareContent = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    shareContent.append(*Gtk::make_managed<VeruSymbolView>("square.and.arrow.up", 13));
    shareContent.append(*Gtk::make_managed<Gtk::Label>(tr("Save or Print…")));
    share_->set_child(shareContent);
    auto& menu = *Gtk::make_managed<Gtk::Popover>();
    auto& menuColumn = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto& save = *Gtk::make_managed<Gtk::Button>(tr("Save as Text File…"));
    save.set_name("recovery-save-text");
    save.add_css_class("flat");
    auto& printItem = *Gtk::make_managed<Gtk::Button>(tr("Print…"));
    printItem.set_name("recovery-print");
    printItem.add_css_class("flat");
    menuColumn.append(save);
    menuColumn.append(printItem);
    menu.set_child(menuColumn);
    share_->set_popover(menu);
    // The popover is a managed widget that also contains this button, so the captured reference is
    // good whenever the button can be clicked. The menu is taken down first so that it does not
    // stay open behind the dialog.
    save.signal_clicked().connect([this, &menu] {
        menu.popdown();
        saveAsTextFile();
    });
    printItem.signal_clicked().connect([this, &menu] {
        menu.popdown();
        print();
    });
    actions.append(*share_);
    column.append(actions);

    saved_ = Gtk::make_managed<Gtk::CheckButton>(tr("I have saved my recovery key"));
    saved_->set_name("recovery-saved");
    column.append(*saved_);

    auto& doneRow = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto& space = *Gtk::make_managed<Gtk::Box>();
    space.set_hexpand(true);
    doneRow.append(space);
    done_ = Gtk::make_managed<Gtk::Button>(tr("Done"));
    done_->set_name("recovery-done");
    done_->add_css_class("suggested-action");
    // Matches the check box, which starts unticked; the toggled handler below keeps the two in
    // step from then on.
    done_->set_sensitive(false);
    done_->signal_clicked().connect([this] {
        // The box is tested again here, so the callback does not run unticked even if the click
        // comes from code. The sheet stays open after the callback until finish() is called.
        if (saved_->get_active() && doneAction_) doneAction_();
    });
    doneRow.append(*done_);
    column.append(doneRow);
    set_child(column);
    set_default_widget(*done_);
    // The key holds the first focus, unselected (focusing selects all of it);
    // Return reaches Done from there.
    set_focus(key);
    key.select_region(0, 0);

    saved_->signal_toggled().connect([this] { done_->set_sensitive(saved_->get_active()); });

    // Escape closes nothing here.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees the key press before the focused child does. Returning
    // true for Escape ends its handling there, and other keys pass on.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [](guint keyval, guint, Gdk::ModifierType) { return keyval == GDK_KEY_Escape; }, false);
    add_controller(keys);
    // Only Done ends the sheet; the window under it stays while it is up.
    signal_close_request().connect([this] { return !finishing_; }, false);
    // Returning true stops the parent from closing while the sheet is visible. The parent can
    // outlive the sheet and the handler captures this, so the connection is kept in order to be
    // cut later.
    parentClose_ = parent.signal_close_request().connect([this] { return get_visible(); }, false);
}

// Covers a sheet destroyed without finish(). After finish() the connection is already cut, and
// cutting it again does nothing.
RecoveryKitSheet::~RecoveryKitSheet() { parentClose_.disconnect(); }

void RecoveryKitSheet::finish() {
    // The flag must be set before close(), because close() emits the close request and the handler
    // refuses it while the flag is false.
    finishing_ = true;
    parentClose_.disconnect();
    close();
}

void RecoveryKitSheet::copyKey() {
    get_clipboard()->set_text(keyText_);
    // Nothing sets this back, so copied() stays true and the button keeps its "Copied" label for
    // the rest of the sheet's life. A further click puts the key on the clipboard again.
    copied_ = true;
    copyLabel_->set_text(tr("Copied"));
    copySymbol_->setSymbol("checkmark");
}

void RecoveryKitSheet::saveAsTextFile() {
    auto chooser = Gtk::FileChooserNative::create(tr("Save as Text File…"), *this, Gtk::FileChooser::Action::SAVE,
                                                  tr("Save"), tr("Cancel"));
    chooser->set_current_name(tr("Recovery Key.txt"));
    chooser->set_modal(true);
    // The chooser lives until it has answered.
    auto keep = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
    // The handler owns a reference to the chooser that owns the handler. Emptying the shared
    // holder at the first answer breaks that cycle, while the local reference keeps the chooser
    // alive until the handler returns. The key is copied in, so the answer does not depend on the
    // sheet.
    chooser->signal_response().connect([keep, text = keyText_](int response) {
        auto chooser = *keep;
        keep->reset();
        if (response != Gtk::ResponseType::ACCEPT) return;
        auto file = chooser->get_file();
        // A location without a local path, such as some remote ones, leaves nothing to write to.
        if (!file || file->get_path().empty()) return;
        files::writeAtomically(file->get_path(), text + "\n");
    });
    chooser->show();
}

void RecoveryKitSheet::print() {
    auto operation = Gtk::PrintOperation::create();
    operation->set_n_pages(1);
    operation->set_job_name(tr("Recovery Key"));
    // The dialog answers later; the main loop runs on meanwhile.
    operation->set_allow_async(true);
    // An asynchronous run may return before printing is over. The member keeps the operation alive
    // after the local reference is gone; a second print() replaces it.
    printing_ = operation;
    operation->signal_draw_page().connect(
        [text = keyText_](const Glib::RefPtr<Gtk::PrintContext>& context, int) {
            auto layout = context->create_pango_layout();
            Pango::FontDescription font("Monospace 12");
            layout->set_font_description(font);
            // Pango measures in units of 1/PANGO_SCALE, which is 1024 to one. A page width of 468
            // becomes 479232, and lines longer than that wrap.
            layout->set_width(static_cast<int>(context->get_width() * PANGO_SCALE));
            layout->set_wrap(Pango::WrapMode::CHAR);
            layout->set_text(tr("Your recovery key") + "\n\n" + text);
            auto cairo = context->get_cairo_context();
            cairo->move_to(0, 0);
            layout->show_in_cairo_context(cairo);
        });
    try {
        operation->run(Gtk::PrintOperation::Action::PRINT_DIALOG, *this);
    } catch (const Glib::Error&) {
        // Nothing was printed; the sheet stays as it was.
    }
}

}  // namespace quarn
