#pragma once

#include "design/VeruMenuItem.hpp"
#include "peek/PeekModel.hpp"

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <memory>
#include <vector>

namespace quarn {

class RemoteImageSource;

// The card of a peeked link: its site, then a loading, failed, refused or loaded
// preview, and a row of the link's actions. Draws no surface of its own (the peek
// layer supplies it) and never closes the peek itself. Texts from pages are shown
// as plain text. Widget names: "peek-card", and "peek-<id>" for each action.
class PeekCard : public Gtk::Box {
public:
    // `images` loads the preview's image; with none the image band shows its placeholder.
    PeekCard(std::shared_ptr<PeekModel> model, std::vector<VeruMenuItem> actions, double width,
             RemoteImageSource* images);
    ~PeekCard() override;

    const std::shared_ptr<PeekModel>& model() const { return model_; }

    // The label of one action button: its symbol over its title.
    static Gtk::Widget& actionLabel(const VeruMenuItem& item);

private:
    void showState();
    Gtk::Widget& siteLine() const;
    Gtk::Widget& notice(const char* title, const char* message) const;
    Gtk::Widget& loaded(const LinkPreview& preview) const;

    std::shared_ptr<PeekModel> model_;
    std::vector<VeruMenuItem> actions_;
    double width_;
    RemoteImageSource* images_;
    Gtk::Box content_;
    sigc::connection stateConnection_;
};

}  // namespace quarn
