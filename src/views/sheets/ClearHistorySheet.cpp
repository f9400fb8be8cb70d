/*
 * Asks for a time range and whether site data goes too, then hands both to ClearHistoryModel,
 * which does the clearing. The sheet holds no choice outside its widgets: they are read when Clear
 * is pressed. Cancel only sets the window's sheet state to none.
 */
#include "views/sheets/ClearHistorySheet.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "design/components/VeruText.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/ClearHistoryModel.hpp"

#include <gtkmm/stringlist.h>

namespace quarn {

namespace {

constexpr int kWidth = 440;

}  // namespace

ClearHistorySheet::ClearHistorySheet(BrowserWindowState& state)
    : SheetView(kWidth), state_(state) {
    set_name("clear-history-sheet");
    addHeading(tr("Clear History"), "clock.arrow.circlepath");

    auto* picker = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    picker->append(VeruText::label(tr("Remove"), {}));
    // The selected position is passed on as the range number, so the order of these titles has to
    // match the model's numbering.
    range_ = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(
        {tr("the last hour"), tr("today"), tr("the last 7 days"), tr("all history")}));
    range_->set_name("clear-history-range");
    range_->set_selected(ClearHistoryModel::lastHour);
    picker->append(*range_);
    append(*picker);

    alsoSiteData_ = Gtk::make_managed<Gtk::CheckButton>(tr("Also remove cookies, cache and site data of this profile"));
    alsoSiteData_->set_name("clear-history-site-data");
    append(*alsoSiteData_);

    explanation_ = &VeruText::label("", {.size = VeruText::calloutSize}, VeruText::Style::secondary);
    explanation_->set_name("clear-history-explanation");
    wrapWithinSheet(*explanation_);
    append(*explanation_);

    addButtonRow(nullptr, tr("Clear"), true);
    cancelButton().signal_clicked().connect([this] {
        if (state_.sheet() != OverlaySheet::none) state_.sheet = OverlaySheet::none;
    });
    defaultButton().signal_clicked().connect([this] {
        // The clock and time zone are read at the click. A sheet opened at 10:00 and confirmed at
        // 10:20 passes 10:20 as the present moment.
        ClearHistoryModel::clear(state_, static_cast<int>(range_->get_selected()), alsoSiteData_->get_active(),
                                 std::chrono::system_clock::now(), ClearHistoryModel::currentZoneID());
    });
    alsoSiteData_->signal_toggled().connect([this] { refreshExplanation(); });
    refreshExplanation();
}

// Run once at construction and on each toggle, so the text matches the checkbox and names the
// window's profile.
void ClearHistorySheet::refreshExplanation() {
    explanation_->set_text(ClearHistoryModel::explanation(alsoSiteData_->get_active(), state_.profile->profile.name));
}

}  // namespace quarn
