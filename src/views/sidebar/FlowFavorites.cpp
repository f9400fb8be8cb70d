/*
 * Builds the grid once from the favorites it is given. Each favorite gets a flow box child with a
 * box inside, the holder, which carries the tile and, once it has been opened, the tile's menu.
 * The handlers capture the favorite's index, and since favorites_ is not changed after
 * construction, that index names the same entry in the list and the same tile in the grid. Clicks
 * and menu actions check the index and hand the favorite to TabsPanelContent together with the
 * window state.
 */
#include "views/sidebar/FlowFavorites.hpp"

#include "base/I18n.hpp"
#include "base/Url.hpp"
#include "design/Veru.hpp"
#include "design/components/Favicon.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruText.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"
#include "windows/presenters/TabsPanelContent.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>

namespace quarn {

namespace {

constexpr double kIconSize = 20;

// Gives an empty pointer when the address does not parse, has no host, or the cached image is not
// a TextureImage; the tile passes that on to Favicon along with the title.
Glib::RefPtr<Gdk::Paintable> cachedIcon(const BrowserWindowState& state, const std::string& address) {
    auto url = Url::parse(address);
    if (!url || url->host().empty()) return {};
    auto* texture = dynamic_cast<const TextureImage*>(state.environment.cachedIcon(url->host()).get());
    if (!texture) return {};
    // With true the wrapper takes a reference of its own; otherwise its release would drop one
    // that belongs to the image.
    return Glib::wrap(texture->texture(), true);
}

// A tile: icon over title on the faint fill, rounded by 6.
class FavoriteTile : public Gtk::Button {
public:
    explicit FavoriteTile(const WorkspaceFavorite& favorite, const BrowserWindowState& state)
        : Glib::ObjectBase("QuarnFavoriteTile") {
        add_css_class("flat");
        add_css_class("quarn-favorite-tile");
        set_tooltip_text(favorite.url);
        auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        stack->set_halign(Gtk::Align::FILL);
        stack->set_margin_top(7);
        stack->set_margin_bottom(7);
        auto* icon = Gtk::make_managed<Favicon>(cachedIcon(state, favorite.url), favorite.title, kIconSize);
        icon->set_halign(Gtk::Align::CENTER);
        stack->append(*icon);
        auto& title = VeruText::label(favorite.title, {.size = 9.5}, VeruText::Style::secondary);
        title.set_single_line_mode(true);
        title.set_ellipsize(Pango::EllipsizeMode::END);
        title.set_xalign(0.5);
        // With ellipsizing on, this keeps the label's natural width tiny, so a long title does not
        // widen the columns. The box around it fills the tile, so the title is still given all the
        // width its two margins of 4 leave.
        title.set_max_width_chars(1);
        title.set_margin_start(4);
        title.set_margin_end(4);
        stack->append(title);
        set_child(*stack);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const graphene_rect_t face =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        // Drawn before the base class, so that the icon and title land on top of the fill. The
        // scheme is looked up at each drawing, not kept, so a drawing after a change of appearance
        // uses the new colour.
        VeruDrawing::fill(snapshot->gobj(), face, 6, Veru::hoverFill.resolve(VeruAppearance::schemeOf(*this)));
        Gtk::Button::snapshot_vfunc(snapshot);
    }
};

}  // namespace

FlowFavorites::FlowFavorites(std::vector<WorkspaceFavorite> favorites, BrowserWindowState& state)
    : Glib::ObjectBase("QuarnFlowFavorites"), favorites_(std::move(favorites)), state_(state) {
    installViewStyle("FlowFavorites",
                     "flowbox.quarn-flow-favorites > flowboxchild { padding: 0; }\n"
                     "button.quarn-favorite-tile { padding: 0; min-height: 0; background: none; }\n");
    add_css_class("quarn-flow-favorites");
    // A click opens a site, so no tile should be left looking selected.
    set_selection_mode(Gtk::SelectionMode::NONE);
    set_homogeneous(true);
    set_column_spacing(6);
    set_row_spacing(6);
    // Three 54-point columns fit the narrower sidebar; asking for them keeps the
    // grid's height that of its rows when it is measured before its width is known.
    set_min_children_per_line(3);
    // A flow box stops at seven columns by default; this lets a wide sidebar hold more.
    set_max_children_per_line(64);
    set_halign(Gtk::Align::FILL);
    set_hexpand(true);

    for (size_t i = 0; i < favorites_.size(); ++i) {
        auto* tile = Gtk::make_managed<FavoriteTile>(favorites_[i], state_);
        tile->set_size_request(minimumColumnWidth, -1);
        // Ctrl-click opens a new tab; the click is read with its modifiers.
        auto click = Gtk::GestureClick::create();
        click->set_button(GDK_BUTTON_PRIMARY);
        // The slot holds the gesture as a bare pointer: a RefPtr stored in the gesture's own slot
        // would be a cycle that keeps it alive for good. The pointer stays valid because the
        // gesture owns the slot.
        click->signal_released().connect([this, i, gesture = click.get()](int presses, double, double) {
            // A double click releases with 1 and then with 2; taking only the first opens the site
            // once.
            if (presses != 1) return;
            const bool control = (gesture->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                                 Gdk::ModifierType::CONTROL_MASK;
            this->click(i, control);
        });
        tile->add_controller(click);

        auto* holder = Gtk::make_managed<Gtk::Box>();
        holder->append(*tile);
        tile->set_hexpand(true);
        // On the holder, which the tile's menu hangs from too, so its entries find them.
        auto actions = Gio::SimpleActionGroup::create();
        actions->add_action("open", [this, i] { openInNewTab(i); });
        actions->add_action("remove", [this, i] { removeFavorite(i); });
        holder->insert_action_group("favorite", actions);
        auto menuClick = Gtk::GestureClick::create();
        menuClick->set_button(GDK_BUTTON_SECONDARY);
        menuClick->signal_pressed().connect([this, i, gesture = menuClick.get()](int, double x, double y) {
            // Claimed, so that gestures of the widgets around the tile do not answer the same
            // press.
            gesture->set_state(Gtk::EventSequenceState::CLAIMED);
            openMenu(i, std::pair{x, y});
        });
        tile->add_controller(menuClick);
        append(*holder);
    }
}

void FlowFavorites::openMenu(size_t index, std::optional<std::pair<double, double>> at) {
    const auto shown = tiles();
    if (index >= shown.size() || !shown[index]) return;
    Gtk::Button& tile = *shown[index];
    Gtk::Widget* holder = tile.get_parent();
    // Made the first time it opens: most favorites never show theirs.
    Gtk::PopoverMenu* menu = nullptr;
    // A menu opened before is still among the holder's children, so looking there saves keeping a
    // pointer for each tile.
    for (Gtk::Widget* child = holder->get_first_child(); child && !menu; child = child->get_next_sibling())
        menu = dynamic_cast<Gtk::PopoverMenu*>(child);
    if (!menu) {
        auto model = Gio::Menu::create();
        model->append(tr("Open in New Tab"), "favorite.open");
        model->append(tr("Remove from Workspace Favorites"), "favorite.remove");
        menu = Gtk::make_managed<Gtk::PopoverMenu>(model);
        menu->set_has_arrow(false);
        menu->set_parent(*holder);
    }
    // Without a point the menu aims at the centre, x 27 in a tile 54 wide. The point is in the
    // tile's coordinates but is read in the holder's; the two agree because the tile fills its
    // holder.
    const auto [x, y] = at.value_or(std::pair{tile.get_width() / 2.0, tile.get_height() / 2.0});
    menu->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    menu->popup();
}

// Goes from flow box child to holder to tile until no child is left at the next index. The tile
// must stay the holder's first child; a menu is attached after it and so does not get in the way.
std::vector<Gtk::Button*> FlowFavorites::tiles() const {
    std::vector<Gtk::Button*> out;
    for (size_t i = 0;; ++i) {
        auto* child = const_cast<FlowFavorites*>(this)->get_child_at_index(static_cast<int>(i));
        if (!child) break;
        auto* holder = child->get_child();
        out.push_back(dynamic_cast<Gtk::Button*>(holder->get_first_child()));
    }
    return out;
}

void FlowFavorites::click(size_t index, bool withControl) {
    if (index >= favorites_.size()) return;
    TabsPanelContent::openFavorite(state_, favorites_[index], withControl);
}

// Does the same as a Ctrl-click on the tile.
void FlowFavorites::openInNewTab(size_t index) {
    if (index >= favorites_.size()) return;
    TabsPanelContent::openFavorite(state_, favorites_[index], true);
}

// Removes by the favorite's id, not by its place. favorites_ and the tiles are left as they are,
// so the indexes held by the handlers stay right for as long as this grid lives.
void FlowFavorites::removeFavorite(size_t index) {
    if (index >= favorites_.size()) return;
    TabsPanelContent::removeFavorite(state_, favorites_[index].id);
}

}  // namespace quarn
