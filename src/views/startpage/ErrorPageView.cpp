/*
 * Lays out the whole error page once, in the constructor, from one PageError: the message block,
 * the host if there is one, the folding details and a spacer for the remaining height.
 * PageErrorLook picks symbol, tint and button by the error's kind. SizeLimit wraps the message and
 * the details, so that the first cannot grow too tall nor the second too wide. The button leads
 * through retry() to the tab, which the page holds weakly and so does not keep alive.
 */
#include "views/startpage/ErrorPageView.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruBin.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/PageErrorLook.hpp"

#include <algorithm>
#include <climits>

namespace quarn {

namespace {

constexpr int kTopPadding = 40;
constexpr int kMaxMessageHeight = 360;
constexpr int kMaxDetailsWidth = 420;
constexpr int kDetailsTopPadding = 16;
constexpr int kDetailsTextTopPadding = 4;

// Keeps its child within a width and a height. Offered more width, it takes up
// to `maxWidth` when `fillsWidth`, else the child's own.
class SizeLimit : public VeruBin {
public:
    SizeLimit(int maxWidth, int maxHeight, bool fillsWidth)
        : Glib::ObjectBase("QuarnErrorPageSizeLimit"), maxWidth_(maxWidth), maxHeight_(maxHeight), fillsWidth_(fillsWidth) {}

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        const bool vertical = orientation == Gtk::Orientation::VERTICAL;
        // The child is measured for the width it will get, not for the width offered: with a limit
        // of 420 and 800 offered, text wraps at 420, and measuring it at 800 would give too small
        // a height. A negative size means that no width is given and passes unchanged.
        VeruBin::measure_vfunc(orientation, vertical && forSize >= 0 ? std::min(forSize, maxWidth_) : forSize, minimum,
                               natural, minimumBaseline, naturalBaseline);
        minimumBaseline = naturalBaseline = -1;
        const int limit = vertical ? maxHeight_ : maxWidth_;
        // With a limit of 420, a child whose natural width is 200 reports 420 when fillsWidth_ is
        // set, else 200. The minimum is lowered last, since GTK requires it not to exceed the
        // natural size.
        if (!vertical && fillsWidth_) natural = std::max(natural, limit);
        natural = std::min(natural, limit);
        minimum = std::min(minimum, natural);
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        // Spare width is split evenly and spare height is left below: 800 offered against a limit
        // of 420 puts the child at x = 190, y = 0.
        const int w = std::min(width, maxWidth_);
        const int h = std::min(height, maxHeight_);
        if (Gtk::Widget* c = child()) c->size_allocate(Gtk::Allocation((width - w) / 2, 0, w, h), baseline);
    }

private:
    int maxWidth_;
    int maxHeight_;
    bool fillsWidth_;
};

const DynamicColor kOrange = DynamicColor::fixed(Veru::palette[4]);

}  // namespace

ErrorPageView::ErrorPageView(PageError error, std::shared_ptr<BrowserTab> tab)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), error_(std::move(error)), tab_(tab) {
    add_css_class("quarn-error-page");
    add_css_class("veru-bg-background");
    set_hexpand(true);
    set_vexpand(true);

    // Reads error_ rather than error from here on, because the parameter has been moved from.
    const PageErrorLook look = PageErrorLook::of(error_.kind);
    std::function<void()> action;
    if (look.offersRetry) action = [this] { retry(); };
    state_ = Gtk::make_managed<StateView>(std::string(look.symbol), PageError::title(error_.kind),
                                          PageError::message(error_.kind),
                                          look.tint == PageErrorLook::Tint::orange ? kOrange : Veru::secondary,
                                          look.actionTitle(), std::move(action));
    auto* messageLimit = Gtk::make_managed<SizeLimit>(INT_MAX, kMaxMessageHeight, false);
    messageLimit->setChild(state_);
    messageLimit->set_margin_top(kTopPadding);
    append(*messageLimit);

    if (error_.url && !error_.url->host().empty()) {
        host_ = &VeruText::label(error_.url->host(),
                                 {.size = VeruText::calloutSize, .family = VeruText::Family::monospace},
                                 VeruText::Style::secondary);
        host_->set_halign(Gtk::Align::CENTER);
        host_->set_selectable(true);
        host_->add_css_class("quarn-error-host");
        append(*host_);
    }

    detailsText_ = &VeruText::label(detailsText(error_),
                                    {.size = VeruText::captionSize, .family = VeruText::Family::monospace},
                                    VeruText::Style::secondary);
    detailsText_->set_selectable(true);
    detailsText_->set_wrap(true);
    // Breaks inside a word if it must, as long runs without a blank would otherwise demand their
    // full width.
    detailsText_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    detailsText_->set_xalign(0);
    detailsText_->set_halign(Gtk::Align::FILL);
    detailsText_->set_margin_top(kDetailsTextTopPadding);
    details_ = Gtk::make_managed<Gtk::Expander>(tr("Technical details"));
    details_->add_css_class("quarn-error-details");
    details_->set_child(*detailsText_);
    details_->set_halign(Gtk::Align::FILL);
    auto* detailsLimit = Gtk::make_managed<SizeLimit>(kMaxDetailsWidth, INT_MAX, true);
    detailsLimit->setChild(details_);
    // A centred widget gets its natural width, which the limit raises to 420 where there is room;
    // the group thus keeps one width, folded or open.
    detailsLimit->set_halign(Gtk::Align::CENTER);
    detailsLimit->set_margin_top(kDetailsTopPadding);
    append(*detailsLimit);

    // The rest of the height, so that the block stays at the top.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_vexpand(true);
    append(*spacer);

    // Folded again whenever the page comes back on screen.
    signal_map().connect([this] { details_->set_expanded(false); });
}

std::string ErrorPageView::detailsText(const PageError& error) { return PageErrorLook::detailsText(error); }

void ErrorPageView::retry() {
    // Does nothing once the tab is gone; while reload() runs, the locked pointer keeps the tab
    // alive.
    if (auto tab = tab_.lock()) tab->reload(false);
}

}  // namespace quarn
