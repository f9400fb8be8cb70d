/*
 * Wraps a single VeruReaderView that expands to fill the tab's space; the trail setting is passed
 * straight through to it and read back from it, so no second copy can disagree.
 */
#include "views/startpage/ReaderView.hpp"

#include "design/components/VeruReaderView.hpp"
#include "tabs/ReaderArticle.hpp"

namespace quarn {

ReaderView::ReaderView(const ReaderArticle& article, std::optional<Url> url, bool showsTrail, UserDefaults& defaults)
    : Glib::ObjectBase("QuarnReaderView") {
    add_css_class("quarn-reader");
    set_hexpand(true);
    set_vexpand(true);
    reader_ = Gtk::make_managed<VeruReaderView>(article, std::move(url), showsTrail, nullptr, defaults);
    setChild(reader_);
}

void ReaderView::setShowsTrail(bool shows) { reader_->setShowsTrail(shows); }

bool ReaderView::showsTrail() const { return reader_->showsTrail(); }

}  // namespace quarn
