/*
 * Proposes a session name, shows what would be stored and saves it on request. Return in the name
 * entry and the Save button lead to the same save(), which passes the name and a snapshot to
 * SaveSessionModel. The counts and the saved session come from separate snapshots.
 */
#include "views/sheets/SaveSessionSheet.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "design/components/VeruText.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/SessionSnapshot.hpp"
#include "windows/presenters/SaveSessionModel.hpp"

namespace quarn {

namespace {

constexpr int kWidth = 420;

}  // namespace

SaveSessionSheet::SaveSessionSheet(BrowserWindowState& state, AppEnvironment& environment)
    : SheetView(kWidth), state_(state), environment_(environment) {
    set_name("save-session-sheet");
    addHeading(tr("Save Session"), "tray.and.arrow.down");

    counts_ = &VeruText::label("", {.size = VeruText::calloutSize}, VeruText::Style::secondary);
    counts_->set_name("save-session-counts");
    wrapWithinSheet(*counts_);
    append(*counts_);

    name_ = Gtk::make_managed<Gtk::Entry>();
    name_->set_name("save-session-name");
    name_->set_placeholder_text(tr("Session name"));
    name_->set_hexpand(true);
    name_->set_text(SaveSessionModel::proposedName(std::chrono::system_clock::now()));
    // The entry calls save() itself and does not also activate the default button, so one Return
    // saves once.
    name_->signal_activate().connect([this] { save(); });
    append(*name_);

    addButtonRow(nullptr, tr("Save"), false);
    cancelButton().signal_clicked().connect([this] {
        if (state_.sheet() != OverlaySheet::none) state_.sheet = OverlaySheet::none;
    });
    defaultButton().signal_clicked().connect([this] { save(); });

    // Counts are taken again at each showing, as windows may have changed since construction.
    signal_map().connect([this] { refreshCounts(); });
    refreshCounts();
}

void SaveSessionSheet::refreshCounts() {
    counts_->set_text(SaveSessionModel::countsText(environment_.makeSessionSnapshot()));
}

// Takes a new snapshot, so a tab opened after the counts were shown is judged by its state now.
void SaveSessionSheet::save() {
    SaveSessionModel::save(state_, environment_.sessionStore(), std::string(name_->get_text()),
                           environment_.makeSessionSnapshot());
}

}  // namespace quarn
