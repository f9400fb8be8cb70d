/*
 * Turns the start page's data into a column of widgets and keeps it current. A watched signal
 * calls scheduleRebuild(), which gathers changes into one idle rebuild(); that has
 * StartPageSections compute the sections from live data, gets a frame for each from build() and
 * puts the frames in order. Tile frames with unchanged content are reused, other sections are made
 * anew. Clicks and menus go to actions_ or state_, and the changes they cause return through the
 * watched signals. frames_ and tileFrames_ hold plain pointers to children that the column owns.
 */
#include "views/startpage/StartPageSectionsView.hpp"

#include "account/AccountService.hpp"
#include "account/views/PortalDeviceCard.hpp"
#include "account/views/SyncStatusLine.hpp"
#include "app/AppEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Url.hpp"
#include "design/Veru.hpp"
#include "design/VeruStyleSheet.hpp"
#include "design/components/Favicon.hpp"
#include "design/components/SectionLabel.hpp"
#include "design/components/VeruAppear.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "startpage/StartPageLiveSource.hpp"
#include "sync/SyncCoordinator.hpp"
#include "sync/SyncedLibrary.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "views/sidebar/LibraryRow.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/CommandID.hpp"
#include "windows/WindowEnvironment.hpp"

#include <adwaita.h>
#include <algorithm>
#include <giomm/menu.h>
#include <glibmm/main.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

namespace quarn {

namespace {

using Kind = StartPageSection::Kind;

// Tiles and workspace chips get no padding, as their content brings its own margins; search chips
// and privacy cards get theirs here. The 999px radius exceeds half of a chip's height and so
// rounds its ends fully. Borders are drawn from currentColor and follow the text colour.
constexpr const char* kStyle = R"css(
.quarn-start-tile, .quarn-start-chip { padding: 0; }
flowbox.quarn-start-grid flowboxchild { padding: 0; background: none; }
.quarn-start-search-chip { border-radius: 999px; padding: 7px 12px; border: 1px solid alpha(currentColor, 0.12); }
.quarn-start-card { border-radius: 10px; padding: 12px; border: 1px solid alpha(currentColor, 0.12); }
)css";

Glib::RefPtr<Gdk::Paintable> paintableOf(const std::shared_ptr<const Image>& image) {
    // The cast also yields null for a null image, so a missing icon and an image of another kind
    // both end as an empty pointer.
    auto* texture = dynamic_cast<const TextureImage*>(image.get());
    if (!texture) return {};
    // The true takes a further reference for the wrapper; without it the wrapper would release one
    // that belongs to the image.
    return Glib::wrap(texture->texture(), true);
}

std::optional<std::string> hostOf(const std::string& text) {
    auto url = Url::parse(text);
    // Text that does not parse and an address without a host give the same answer, so callers have
    // one missing case to handle.
    if (!url || url->host().empty()) return std::nullopt;
    return url->host();
}

Gtk::Widget& clamp(Gtk::Widget& child, int maxWidth) {
    GtkWidget* widget = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(widget), maxWidth);
    // With the threshold equal to the maximum, the child takes the full width up to the limit and
    // then stops: for a limit of 680, an offer of 600 gives 600 and one of 900 gives 680. A lower
    // threshold would start to narrow the child before the limit.
    adw_clamp_set_tightening_threshold(ADW_CLAMP(widget), maxWidth);
    adw_clamp_set_child(ADW_CLAMP(widget), child.gobj());
    // Managed, so the parent it is added to owns the clamp, which in turn owns the child.
    return *Gtk::manage(Glib::wrap(widget));
}

Gtk::Box& column(int spacing, Gtk::Align align = Gtk::Align::FILL) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    box->set_halign(align);
    return *box;
}

Gtk::Label& line(const std::string& text, const VeruText::Font& font, VeruText::Style style = VeruText::Style::primary) {
    auto& label = VeruText::label(text, font, style);
    // Ellipsizing lets the label shrink below its text's width, so a long title is cut instead of
    // widening its row. The alignment to 0 below is needed because a label wider than its text
    // would centre it.
    label.set_ellipsize(Pango::EllipsizeMode::END);
    label.set_single_line_mode(true);
    label.set_xalign(0);
    return label;
}

VeruSymbolView& symbol(const std::string& name, double size, const DynamicColor& color) {
    auto* view = Gtk::make_managed<VeruSymbolView>(name, size);
    view->setColor(color);
    // Symbols here are decoration beside text, so screen readers skip them.
    gtk_accessible_update_state(GTK_ACCESSIBLE(view->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    return *view;
}

Gtk::Widget& flexibleSpace() {
    auto* space = Gtk::make_managed<Gtk::Box>();
    // Takes the spare width of a horizontal box, which pushes whatever is appended after it to the
    // end.
    space->set_hexpand(true);
    return *space;
}

void setLabel(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

// The row of a session or reading item: symbol, main text, secondary text.
Gtk::Box& listRow(const std::string& symbolName, const std::string& main, const std::string& secondary) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_margin_start(8);
    row->set_margin_end(8);
    row->set_margin_top(6);
    row->set_margin_bottom(6);
    auto& icon = symbol(symbolName, VeruText::bodySize, Veru::secondary);
    // At least 18 wide, so that the main texts start at the same place for any symbol up to that
    // width.
    icon.set_size_request(18, -1);
    row->append(icon);
    row->append(line(main, {.size = VeruText::bodySize}));
    // Left out when empty, since even an empty label would cost the row its spacing of 8.
    if (!secondary.empty()) row->append(line(secondary, {.size = VeruText::bodySize}, VeruText::Style::secondary));
    return *row;
}

}  // namespace

// ---- SiteTile

SiteTile::SiteTile(const std::string& title, const std::string& url, Glib::RefPtr<Gdk::Paintable> icon)
    : Glib::ObjectBase("QuarnSiteTile"), Gtk::Box(Gtk::Orientation::HORIZONTAL, 10) {
    set_margin(10);
    auto* favicon = Gtk::make_managed<Favicon>(std::move(icon), title, 24);
    favicon->set_valign(Gtk::Align::CENTER);
    append(*favicon);
    auto& texts = column(1);
    texts.set_valign(Gtk::Align::CENTER);
    texts.set_hexpand(true);
    texts.append(line(title, {.size = 12.5, .weight = VeruText::medium}));
    texts.append(line(secondLine(url), {.size = 10.5}, VeruText::Style::secondary));
    append(texts);
}

// Shows the host alone where there is one, else the text exactly as given.
std::string SiteTile::secondLine(const std::string& url) { return hostOf(url).value_or(url); }

// ---- ContextMenuButton

ContextMenuButton::ContextMenuButton(Items items)
    : Glib::ObjectBase("QuarnStartMenuButton"), items_(std::move(items)), actions_(Gio::SimpleActionGroup::create()) {
    set_has_frame(false);
    add_css_class("veru-plain-button");
    // The name is the prefix under which openMenu() addresses its actions: the entry "item.i0"
    // finds the action "i0" in this group.
    insert_action_group("item", actions_);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    // The handler holds a plain pointer to its own gesture; a counted reference would form a cycle
    // and keep the gesture from being freed.
    secondary->signal_pressed().connect([this, gesture = secondary.get()](int, double x, double y) {
        // Claims the press so that gestures of the surrounding widgets do not answer it as well.
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        openMenu(x, y);
    });
    add_controller(secondary);
    // The menu leaves with the button's disposal; the C++ destructor comes too late for GTK.
    signal_destroy().connect([this] {
        if (popover_) popover_->unparent();
        // Cleared so that the destructor, which runs later, does not unparent the popover a second
        // time.
        popover_ = nullptr;
    });
}

ContextMenuButton::~ContextMenuButton() {
    if (popover_) popover_->unparent();
}

// Asks the provider anew on each call, so entries that depend on current state, such as adding or
// removing a favorite, match the moment of opening. Without a provider the list is empty.
std::vector<RowMenuItem> ContextMenuButton::menuItems() const { return items_ ? items_() : std::vector<RowMenuItem>{}; }

// Runs the first entry with this title at once, without the popover and the idle step that
// openMenu() uses. An entry found without a function still counts as chosen; false means that no
// title matched.
bool ContextMenuButton::chooseMenuItem(const std::string& title) const {
    for (const auto& item : menuItems())
        if (item.title == title) {
            if (item.run) item.run();
            return true;
        }
    return false;
}

void ContextMenuButton::openMenu(double x, double y) {
    const auto items = menuItems();
    // Without entries nothing opens, and a menu from an earlier call is left as it was.
    if (items.empty()) return;
    auto model = Gio::Menu::create();
    // Actions of the previous opening go first: if that menu had four entries and this one has
    // two, "i2" and "i3" would otherwise stay behind with outdated functions. The names come as a
    // list of their own, so removing while looping does not disturb it.
    for (const auto& name : actions_->list_actions()) actions_->remove_action(name);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string name = "i" + std::to_string(i);
        actions_->add_action(name, [run = items[i].run] {
            // The entry runs from the main loop after the activation has returned, not in the
            // middle of it. It works on its own copy of the function, because the action may be
            // removed or the button destroyed by then.
            Glib::signal_idle().connect_once([run] {
                if (run) run();
            });
        });
        model->append(items[i].title, "item." + name);
    }
    // Made at the first opening and reused with a new model later. It is attached with
    // set_parent() rather than added to a container, which is why it must be unparented by hand.
    if (!popover_) {
        popover_ = Gtk::make_managed<Gtk::PopoverMenu>();
        popover_->set_has_arrow(false);
        popover_->set_parent(*this);
    }
    popover_->set_menu_model(model);
    // A rectangle of one point at the press. The gesture sits on the button and the button is the
    // popover's parent, so both use the same coordinates.
    popover_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    popover_->popup();
}

// ---- The column

StartPageSectionsView::StartPageSectionsView(BrowserWindowState& state, AppEnvironment& environment,
                                             std::shared_ptr<BrowserTab> tab)
    : Glib::ObjectBase("QuarnStartPageSections"),
      Gtk::Box(Gtk::Orientation::VERTICAL, kSpacing),
      state_(state),
      environment_(environment),
      actions_(state, std::move(tab), &environment.services().library(),
               [&environment](const HandoffItem& item) { environment.services().clearHandoff(item); }) {
    installViewStyle("StartPageSectionsView", kStyle);
    set_name("start-sections");
    // Takes no argument, so sigc::hide drops the value that each signal carries; rebuild() reads
    // everything afresh.
    auto again = [this] { scheduleRebuild(); };
    BrowserServices& services = environment_.services();
    // The sections are refreshed by these signals alone. A section that starts to read from
    // another source needs that source's signal here, or it keeps showing old data until something
    // else changes.
    watching_ = {
        environment_.signalSettingsChanged().connect(sigc::hide(again)),
        services.libraryRevision.signalChanged().connect(sigc::hide(again)),
        services.account().session.signalChanged().connect(sigc::hide(again)),
        services.sync().phase.signalChanged().connect(sigc::hide(again)),
        environment_.blocker().ruleCount.signalChanged().connect(sigc::hide(again)),
        state_.historyRevision.signalChanged().connect(sigc::hide(again)),
        state_.bookmarksRevision.signalChanged().connect(sigc::hide(again)),
        state_.workspaces.signalChanged().connect(sigc::hide(again)),
        state_.activeWorkspaceID.signalChanged().connect(sigc::hide(again)),
        state_.recentlyClosed.signalChanged().connect(sigc::hide(again)),
    };
    // Called directly and not through the idle step, so the column has its content as soon as it
    // is constructed.
    rebuild();
}

StartPageSectionsView::~StartPageSectionsView() {
    // The idle handler and the watchers capture this, and the watched signals belong to objects
    // outside the view, so all must be disconnected before it goes.
    pending_.disconnect();
    for (auto& connection : watching_) connection.disconnect();
}

void StartPageSectionsView::scheduleRebuild() {
    // Several changes in one turn of the main loop cost one rebuild: if the settings and then the
    // bookmarks change, the first call schedules it and the second returns here.
    if (pending_.connected()) return;
    pending_ = Glib::signal_idle().connect([this] {
        rebuild();
        // False removes the idle source, so it runs once.
        return false;
    });
}

Gtk::Widget* StartPageSectionsView::frameOf(Kind kind) const {
    for (const auto& [k, frame] : frames_)
        if (k == kind) return frame;
    // Null when the last rebuild produced no section of this kind.
    return nullptr;
}

void StartPageSectionsView::rebuild() {
    // Drops a scheduled run that a direct call makes needless. When called from the idle handler
    // itself, it clears the connection first, so a change signalled during the rebuild can
    // schedule another run instead of being taken for already pending.
    pending_.disconnect();
    ++buildCount_;
    sections_ = StartPageSections::build(StartPageLiveSource(state_, environment_));

    // Tile frames built from the same tiles stay; everything else is built anew.
    std::vector<TileFrame> kept = std::move(tileFrames_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before new
    // entries are added.
    tileFrames_.clear();
    std::vector<Gtk::Widget*> order;
    for (const auto& section : sections_) {
        Gtk::Widget* frame = nullptr;
        if (!section.tiles.empty()) {
            // The lookup uses a key whose frame is still null. TileFrame's equality must therefore
            // leave the frame out, or no old frame would match.
            TileFrame key{section.kind, section.title, section.tiles, {}, nullptr};
            // One flag per tile, in tile order, tells whether an icon is cached. When a missing
            // icon has arrived, {false, true} becomes {true, true}, the keys differ and the
            // section is built again with the icon.
            for (const auto& tile : section.tiles)
                key.hasIcon.push_back(state_.environment.cachedIcon(hostOf(tile.url)) != nullptr);
            if (auto old = std::ranges::find(kept, key); old != kept.end()) {
                // The frame is read before erase() invalidates the iterator. Erasing the entry
                // keeps one widget from being handed to two equal sections.
                frame = old->frame;
                kept.erase(old);
            }
            if (!frame) frame = &build(section);
            key.frame = frame;
            tileFrames_.push_back(std::move(key));
        } else {
            frame = &build(section);
        }
        // Grows in step with sections_, so that order[i] is the frame of sections_[i] below.
        order.push_back(frame);
    }
    for (Gtk::Widget* child = get_first_child(); child;) {
        // The next sibling is fetched first because removing a managed child can destroy it.
        // Frames in order are spared; new ones are not yet children.
        Gtk::Widget* next = child->get_next_sibling();
        if (std::ranges::find(order, child) == order.end()) remove(*child);
        child = next;
    }
    // The old entries may point to widgets destroyed just above, so the list is refilled from
    // scratch.
    frames_.clear();
    Gtk::Widget* previous = nullptr;
    for (size_t i = 0; i < order.size(); ++i) {
        Gtk::Widget* frame = order[i];
        frames_.emplace_back(sections_[i].kind, frame);
        // Tells reused frames, which are moved, from new ones, which have no parent yet and must
        // be inserted.
        const bool placed = frame->get_parent() == this;
        // After each step the frames so far stand in their final order. For A, N, B with N new: A
        // moves to the start, N is inserted after A, and B moves behind N.
        if (previous && placed) reorder_child_after(*frame, *previous);
        else if (previous) insert_child_after(*frame, *previous);
        else if (placed) reorder_child_at_start(*frame);
        else prepend(*frame);
        previous = frame;
    }
}

// Returns the outermost widget of the section, because that is the one rebuild() adds as a child,
// compares and records in frames_.
Gtk::Widget& StartPageSectionsView::build(const StartPageSection& section) {
    switch (section.kind) {
        case Kind::handoffs: return veruAppear(clamp(handoffs(section), kMaxWidth), 2);
        case Kind::workspaces: return veruAppear(clamp(workspaces(section), kMaxWidth), 2);
        // These five kinds differ just in title and tiles, so they share one builder.
        case Kind::favorites:
        case Kind::workspaceFavorites:
        case Kind::frequentlyVisited:
        case Kind::recentlyVisited:
        case Kind::bookmarks: return veruAppear(clamp(tileSection(section), kMaxWidth), 3);
        case Kind::recentSearches: return clamp(searches(section), kMaxWidth);
        case Kind::otherDevices: return veruAppear(clamp(devices(section), kMaxWidth), 4);
        case Kind::recentSessions: return veruAppear(clamp(sessions(section), kMaxWidth), 5);
        case Kind::readingList: return clamp(readingList(section), kMaxWidth);
        case Kind::recentlyClosed: return clamp(closedTabs(section), kMaxWidth);
        case Kind::privacyCard: return clamp(privacyCard(section), kMaxWidth);
        case Kind::privacyNote: return privacyNote(section);
    }
    // Reached for a value outside the cases above; an empty box keeps the promise of returning a
    // widget.
    return *Gtk::make_managed<Gtk::Box>();
}

// ---- Site tiles

Gtk::Widget& StartPageSectionsView::tileSection(const StartPageSection& section) {
    auto& box = column(10);
    box.append(*Gtk::make_managed<SectionLabel>(section.title));
    auto* grid = Gtk::make_managed<Gtk::FlowBox>();
    grid->add_css_class("quarn-start-grid");
    grid->set_selection_mode(Gtk::SelectionMode::NONE);
    grid->set_homogeneous(true);
    grid->set_column_spacing(12);
    grid->set_row_spacing(12);
    grid->set_min_children_per_line(1);
    // 680 points hold at most four columns of at least 150.
    grid->set_max_children_per_line(4);
    grid->set_halign(Gtk::Align::FILL);
    for (const auto& tile : section.tiles) {
        auto& button = tileButton(tile);
        // The FlowBox wraps the button in a child widget of its own when it is appended, so the
        // button's parent exists from here on.
        grid->append(button);
        // The grid's children take no focus of their own: the tile's button does.
        if (auto* child = button.get_parent()) child->set_focusable(false);
    }
    box.append(*grid);
    return box;
}

Gtk::Widget& StartPageSectionsView::tileButton(const StartPageTile& tile) {
    // Uses the icon only if it is cached already; rebuild() makes the same query for its key, and
    // the two must agree for a later icon to show up.
    auto* face = Gtk::make_managed<SiteTile>(tile.title, tile.url, paintableOf(state_.environment.cachedIcon(hostOf(tile.url))));
    auto& surface = veruSurface(*face, VeruLevel::panel, 12, std::nullopt, true, false);
    surface.set_tooltip_text(tile.url);
    // The tile is captured by value: a reused frame outlives the section list it was built from,
    // which each rebuild replaces, so a reference would dangle.
    auto* button = Gtk::make_managed<ContextMenuButton>([this, tile] {
        std::vector<RowMenuItem> items;
        // Whether the tile is a favorite is looked up when the menu is asked for, not when the
        // tile is built.
        for (TileMenuItem item : tileMenu(tile, actions_.isFavorite(tile.url))) {
            std::function<void()> run;
            switch (item) {
                case TileMenuItem::openInNewTab: run = [this, tile] { actions_.openInNewTab(tile.url); }; break;
                case TileMenuItem::copyLink: run = [this, tile] { actions_.copyLink(tile.url); }; break;
                case TileMenuItem::removeFromFavorites: run = [this, tile] { actions_.removeFavorite(tile.url); }; break;
                case TileMenuItem::addToFavorites: run = [this, tile] { actions_.addFavorite(tile); }; break;
                case TileMenuItem::removeFromHistory: run = [this, tile] { actions_.removeFromHistory(tile.url); }; break;
            }
            items.push_back({label(item), item == TileMenuItem::removeFromHistory, std::move(run)});
        }
        return items;
    });
    button->add_css_class("quarn-start-tile");
    button->set_child(surface);
    // Four tiles with three gaps of 12 need 4 * 150 + 36 = 636 points; in a narrower column the
    // grid drops to three, which need 474.
    button->set_size_request(150, -1);
    setLabel(*button, tile.title);
    // The face shows no more than the host, so the full address is given as the description, as it
    // is in the tooltip.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, tile.url.c_str(), -1);
    button->signal_clicked().connect([this, url = tile.url] { actions_.open(url); });
    return *button;
}

// ---- Hand-offs

Gtk::Widget& StartPageSectionsView::handoffs(const StartPageSection& section) {
    auto& box = column(10, Gtk::Align::FILL);
    // Every hand-off gets a card of its own with both buttons; unlike the other lists, the section
    // has no heading.
    for (const auto& item : section.handoffs) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        row->set_margin(12);
        auto& device = symbol(StartPageSections::handoffSymbol(item.fromPlatform), VeruText::title3Size, Veru::accent);
        device.set_valign(Gtk::Align::CENTER);
        row->append(device);
        auto& texts = column(1);
        texts.set_valign(Gtk::Align::CENTER);
        texts.append(line(fillFormat(tr("Sent from %s"), {item.fromDeviceName}),
                          {.size = VeruText::calloutSize, .weight = VeruText::semibold}));
        // Without a subtitle the line is omitted and the title alone is centred beside the symbol.
        if (auto subtitle = StartPageSections::handoffSubtitle(item); !subtitle.empty())
            texts.append(line(subtitle, {.size = VeruText::captionSize}, VeruText::Style::secondary));
        row->append(texts);
        row->append(flexibleSpace());
        auto* open = Gtk::make_managed<Gtk::Button>(fillFormat(tr("Open %d Tabs"), {std::to_string(item.tabs.size())}));
        open->add_css_class("suggested-action");
        open->set_valign(Gtk::Align::CENTER);
        // Both buttons keep a copy of the item, since section.handoffs does not outlast the next
        // rebuild.
        open->signal_clicked().connect([this, item] { actions_.acceptHandoff(item); });
        row->append(*open);
        auto* dismiss = Gtk::make_managed<Gtk::Button>(tr("Dismiss"));
        dismiss->set_valign(Gtk::Align::CENTER);
        dismiss->signal_clicked().connect([this, item] { actions_.dismissHandoff(item); });
        row->append(*dismiss);
        box.append(veruSurface(*row, VeruLevel::floating, 16, DynamicColor::fixed(Veru::violet), false, true));
    }
    return box;
}

// ---- Workspaces

Gtk::Widget& StartPageSectionsView::workspaces(const StartPageSection& section) {
    auto& box = column(10);
    box.append(*Gtk::make_managed<SectionLabel>(tr("Workspaces")));
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    // Gives the chips equal widths, however long their names are.
    row->set_homogeneous(true);
    for (const auto& chip : section.workspaces) {
        const DynamicColor color = DynamicColor::fixed(Veru::paletteColor(chip.workspace.colorIndex));
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        content->set_margin(9);
        auto& icon = symbol(chip.workspace.symbol, 13, color);
        icon.set_size_request(28, 28);
        content->append(icon);
        auto& texts = column(0);
        texts.set_valign(Gtk::Align::CENTER);
        // Used twice: as the visible second line and as the button's description for screen
        // readers.
        const std::string count = fillFormat(tr("%d tabs"), {std::to_string(chip.tabCount)});
        texts.append(line(chip.workspace.name, {.size = 12.5, .weight = VeruText::medium}));
        texts.append(line(count, {.size = 10.5}, VeruText::Style::secondary));
        content->append(texts);
        content->append(flexibleSpace());
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("veru-plain-button");
        button->add_css_class("quarn-start-chip");
        button->set_child(veruSurface(*content, VeruLevel::panel, 10, std::nullopt, true, chip.isActive));
        setLabel(*button, chip.workspace.name);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       count.c_str(), -1);
        // Set just for the active chip and not reset for the others, as chips are made anew in
        // each rebuild and start without the state.
        if (chip.isActive) gtk_accessible_update_state(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE, -1);
        // The handler leaves the chip's look alone; a change of activeWorkspaceID schedules the
        // rebuild that moves the mark.
        button->signal_clicked().connect([this, id = chip.workspace.id] { state_.selectWorkspace(id); });
        row->append(*button);
    }
    box.append(*row);
    return box;
}

// ---- Recent searches

Gtk::Widget& StartPageSectionsView::searches(const StartPageSection& section) {
    auto& box = column(10);
    box.append(*Gtk::make_managed<SectionLabel>(tr("Recent searches")));
    auto* flow = Gtk::make_managed<Gtk::FlowBox>();
    flow->add_css_class("quarn-start-grid");
    flow->set_selection_mode(Gtk::SelectionMode::NONE);
    flow->set_column_spacing(8);
    flow->set_row_spacing(8);
    // Above GTK's default of 7, so that it is mostly the width that decides how many short chips
    // share a line.
    flow->set_max_children_per_line(20);
    for (const auto& item : section.searches) {
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        content->append(symbol("magnifyingglass", VeruText::calloutSize, Veru::secondary));
        content->append(line(item.query, {.size = VeruText::calloutSize}));
        // The query is copied into the provider and again into the entry, because the entry is
        // used after the provider has returned.
        auto* chip = Gtk::make_managed<ContextMenuButton>([this, query = item.query] {
            return std::vector<RowMenuItem>{
                {tr("Remove from Search History"), true, [this, query] { actions_.removeSearch(query); }}};
        });
        chip->set_child(*content);
        chip->add_css_class("quarn-start-search-chip");
        chip->add_css_class(VeruStyleSheet::backgroundClass("chipFill"));
        chip->signal_clicked().connect([this, query = item.query] { actions_.openSearch(query); });
        flow->append(*chip);
        if (auto* child = chip->get_parent()) child->set_focusable(false);
    }
    box.append(*flow);
    return box;
}

// ---- Other devices

Gtk::Widget& StartPageSectionsView::devices(const StartPageSection& section) {
    auto& box = column(12);
    box.set_name("start-other-devices");
    // The Portal's own status line and cards, acting through the window as Portal does.
    const PortalHost host = state_.makePortalHost();
    // Taken once, so the status line and all cards measure their ages from the same moment.
    const Date now = state_.environment.now();
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->append(*Gtk::make_managed<SectionLabel>(tr("Continue from another device")));
    auto* status = Gtk::make_managed<SyncStatusLine>(host, now);
    status->set_valign(Gtk::Align::CENTER);
    status->set_halign(Gtk::Align::START);
    header->append(*status);
    header->append(flexibleSpace());
    auto* portal = Gtk::make_managed<Gtk::Button>(tr("Portal"));
    portal->add_css_class("flat");
    portal->add_css_class("link");
    portal->add_css_class("caption");
    // The Portal overlay may not be available in this window yet.
    portal->set_sensitive(state_.canPerformCommand(CommandID::showPortal));
    portal->signal_clicked().connect([this] { state_.performCommand(CommandID::showPortal); });
    header->append(*portal);
    box.append(*header);
    // Always collapsed here: the toggle does nothing.
    for (const auto& device : section.devices)
        box.append(*Gtk::make_managed<PortalDeviceCard>(device, false, host, [] {}, now));
    return box;
}

// ---- Rows

Gtk::Widget& StartPageSectionsView::sessions(const StartPageSection& section) {
    auto& box = column(4);
    box.append(*Gtk::make_managed<SectionLabel>(tr("Recent sessions")));
    const Date now = state_.environment.now();
    for (const auto& session : section.sessions) {
        const std::string name = session.name.empty() ? tr("Untitled session") : session.name;
        // Three tabs, for example, give "3 tabs", a middle dot and the time since saving, counted
        // from the one now that all rows share.
        const std::string detail = fillFormat(tr("%d tabs"), {std::to_string(session.tabCount)}) + " · " +
                                   formatRelativeDate(session.savedAt, now, RelativeDateStyle::abbreviated);
        auto& content = listRow("tray.full", name, detail);
        content.append(flexibleSpace());
        // A click on any row opens the list of sessions, not this particular one, so nothing of
        // the session is captured. The null in the place of the menu provider means no context
        // menu.
        box.append(*Gtk::make_managed<LibraryRow>(content, [this](bool) { actions_.showSessions(); }, nullptr));
    }
    return box;
}

Gtk::Widget& StartPageSectionsView::readingList(const StartPageSection& section) {
    auto& box = column(4);
    box.append(*Gtk::make_managed<SectionLabel>(tr("Reading list")));
    for (const auto& item : section.readingItems) {
        // An item without a title shows its address as the main text. An address without a host
        // gives an empty secondary text, which listRow() leaves out.
        auto& content = listRow("eyeglasses", item.title.empty() ? item.url : item.title, hostOf(item.url).value_or(""));
        content.append(flexibleSpace());
        // The address is captured by each function separately, so the menu entries do not depend
        // on the row or on the section data.
        auto* row = Gtk::make_managed<LibraryRow>(
            content, [this, url = item.url](bool) { actions_.open(url); },
            [this, url = item.url] {
                return std::vector<RowMenuItem>{{tr("Open in New Tab"), false, [this, url] { actions_.openInNewTab(url); }},
                                                {tr("Copy Link"), false, [this, url] { actions_.copyLink(url); }}};
            });
        row->set_tooltip_text(item.url);
        box.append(*row);
    }
    return box;
}

Gtk::Widget& StartPageSectionsView::closedTabs(const StartPageSection& section) {
    auto& box = column(4);
    box.append(*Gtk::make_managed<SectionLabel>(tr("Recently closed tabs")));
    for (const auto& snapshot : section.closedTabs) {
        // Falls back from the title to the address and, if there is none either, to an empty text;
        // the row still appears and can be reopened.
        const std::string text = !snapshot.title.empty() ? snapshot.title : snapshot.url.value_or("");
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        content->set_margin(8);
        content->append(symbol("arrow.uturn.backward", VeruText::bodySize, Veru::primary));
        content->append(line(text, {.size = VeruText::bodySize}));
        box.append(*Gtk::make_managed<LibraryRow>(
            *content,
            [this, snapshot](bool) {
                // Reopening selects the tab, which may take this page and the row away.
                const TabSnapshot reopened = snapshot;
                // The copy lives on the stack and so outlasts the closure, which may be destroyed
                // along with the row during this call.
                state_.reopen(reopened);
            },
            nullptr));
    }
    return box;
}

// ---- Privacy

Gtk::Widget& StartPageSectionsView::privacyCard(const StartPageSection& section) {
    auto& box = column(10);
    box.append(*Gtk::make_managed<SectionLabel>(tr("Privacy")));
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    // The cells share the width equally, so values of different length do not shift the cards.
    row->set_homogeneous(true);
    for (const auto& cell : section.cells) {
        auto& card = column(3);
        card.set_name("privacy-cell");
        card.add_css_class("quarn-start-card");
        card.add_css_class(VeruStyleSheet::backgroundClass("background"));
        auto& icon = symbol(cell.symbol, VeruText::bodySize, Veru::accent);
        icon.set_halign(Gtk::Align::START);
        card.append(icon);
        auto& value = line(cell.value, {.size = VeruText::title3Size, .weight = VeruText::semibold});
        value.add_css_class("numeric");
        card.append(value);
        auto& caption = VeruText::label(cell.caption, {.size = VeruText::captionSize}, VeruText::Style::secondary);
        caption.set_wrap(true);
        // The limit of two lines works only together with wrapping and ellipsizing: a longer
        // caption wraps once and is then cut with an ellipsis.
        caption.set_lines(2);
        caption.set_ellipsize(Pango::EllipsizeMode::END);
        caption.set_xalign(0);
        card.append(caption);
        // Joins both labels into one name for the card: the value "12" with the caption "rules" is
        // read as "12 rules".
        setLabel(card, cell.value + " " + cell.caption);
        row->append(card);
    }
    box.append(*row);
    return box;
}

Gtk::Widget& StartPageSectionsView::privacyNote(const StartPageSection& section) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    row->set_halign(Gtk::Align::CENTER);
    row->set_name("privacy-note");
    row->append(symbol("lock.shield", VeruText::captionSize, Veru::tertiary));
    auto& text = VeruText::label(section.note, {.size = VeruText::captionSize}, VeruText::Style::tertiary);
    // Lets a long note take several lines instead of forcing the column wider; this section is the
    // one that build() returns without a clamp.
    text.set_wrap(true);
    row->append(text);
    return *row;
}

}  // namespace quarn
