/*
 * Fills two kinds of gallery page with sample widgets, one page per call and colour scheme. Each
 * section is built by its own helper and stacked under a header on a page whose scheme is forced,
 * so light and dark pages can exist side by side. Site icons get their pictures from a local
 * source that draws them, and hover, focus and scroll states are set when a widget is mapped,
 * since no user is there to cause them. Data that widgets go on using after a helper returns, such
 * as Property objects and reader defaults, is static.
 */
#include "design/components/VeruComponentGallery.hpp"

#include "app/UserDefaults.hpp"
#include "base/Property.hpp"
#include "design/Veru.hpp"
#include "design/VeruStyleSheet.hpp"
#include "design/components/Favicon.hpp"
#include "design/components/HoverRow.hpp"
#include "design/components/SectionLabel.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruField.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruAppear.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruChip.hpp"
#include "design/components/VeruCommandPalette.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruFloatingPanel.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruReaderView.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruSectionHeader.hpp"
#include "design/components/VeruSidebar.hpp"
#include "design/components/VeruSiteGlyph.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruTab.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruToast.hpp"
#include "design/components/VeruToolbar.hpp"
#include "design/components/VisualEffect.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "views/SiteIcon.hpp"
#include "views/SkeletonBlock.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm.h>

#include <cmath>
#include <map>

namespace quarn {

namespace {

// Site images drawn here instead of fetched: a gradient square with a white disc.
class GallerySource : public RemoteImageSource {
public:
    // Draws the picture for a URL on the first request and returns the stored one afterwards, so
    // the result is never null and icons with the same URL share one image. The map is mutable
    // because this filling happens in a const method.
    std::shared_ptr<const Image> cachedImage(const std::string& url) const override {
        auto it = images_.find(url);
        if (it != images_.end()) return it->second;
        // The remainder is 0 to 5, so a URL keeps its colours for the whole run. The second colour
        // lies two palette steps further: hue 1 blends entry 1 into entry 3.
        const int hue = static_cast<int>(std::hash<std::string>{}(url) % 6);
        const Rgba a = Veru::paletteColor(hue), b = Veru::paletteColor(hue + 2);
        constexpr int side = 64;
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        // Rows may be padded, so the start of a row is found by the stride and not by side * 4.
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // The gradient runs along the diagonal: 0 at the top left, 126 / 128 = 0.98 at the
                // bottom right.
                const double t = (x + y) / (2.0 * side);
                Rgba c = a.mix(b, t);
                // The half pixel measures from pixel centres and keeps the disc symmetric: x = 31
                // gives -0.5 and x = 32 gives 0.5.
                const double dx = x - side / 2.0 + 0.5, dy = y - side / 2.0 + 0.5;
                const double d = std::sqrt(dx * dx + dy * dy);
                // Coverage of the disc with a soft edge one pixel wide: 1 up to a distance of
                // 12.5, 0 from 13.5 on. At a distance of 13 it is 0.5, and the pixel is mixed with
                // 0.46 of white.
                const double disc = std::clamp(13.5 - d, 0.0, 1.0);
                c = c.mix(Rgba::white(1), disc * 0.92);
                guchar* p = pixels + y * stride + x * 4;
                // gdk_pixbuf_new() leaves the pixels uninitialised, so all four bytes of each
                // pixel are written, the last being an opaque alpha.
                p[0] = static_cast<guchar>(c.red * 255);
                p[1] = static_cast<guchar>(c.green * 255);
                p[2] = static_cast<guchar>(c.blue * 255);
                p[3] = 255;
            }
        }
        // The new texture already carries one reference, which adopt() takes over. The pixbuf's
        // own reference from gdk_pixbuf_new() is still held here and is released next.
        auto image = std::make_shared<TextureImage>(GObjectPtr<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf)));
        g_object_unref(pixbuf);
        images_[url] = image;
        return image;
    }
    // The completion runs before this method returns, so a caller must be ready for the result
    // during the call. The returned request is a default one, as no work is left pending.
    RemoteImageRequest image(const std::string& url, ImageCompletion completion) override {
        completion(cachedImage(url));
        return {};
    }

private:
    mutable std::map<std::string, std::shared_ptr<const Image>> images_;
};

// One source for the whole gallery, built on first use and kept until the program ends, because
// the icons are handed a plain pointer to it.
GallerySource& gallerySource() {
    static GallerySource source;
    return source;
}

// Both helpers return managed boxes: the parent they are appended to owns them, so a box must be
// given a parent.
Gtk::Box& vbox(int spacing) { return *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing); }
Gtk::Box& hbox(int spacing) { return *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing); }

Gtk::Label& caption(const std::string& text) {
    auto& label = VeruText::label(text, {.size = 10}, VeruText::Style::secondary);
    label.set_xalign(0.5);
    return label;
}

// Overwrites the widget's own horizontal alignment with centre, so a caller that needs another one
// has to set it afterwards.
Gtk::Widget& labelled(Gtk::Widget& widget, const std::string& text) {
    auto& box = vbox(5);
    widget.set_halign(Gtk::Align::CENTER);
    box.append(widget);
    box.append(caption(text));
    return box;
}

Gtk::Widget& section(const std::string& title, Gtk::Widget& content) {
    auto& box = vbox(9);
    box.append(*Gtk::make_managed<VeruSectionHeader>(title));
    box.append(content);
    return box;
}

// The scheme is set once, on the page, and the section helpers do not set it again. The result is
// a Box behind a Widget reference, which the two column methods cast back in order to append to
// it.
Gtk::Widget& pageColumn(ColorScheme scheme, const std::string& title) {
    auto& page = vbox(18);
    page.add_css_class(VeruStyleSheet::backgroundClass("canvas"));
    page.add_css_class("gallery-page");
    page.set_hexpand(true);
    VeruAppearance::force(page, scheme);
    auto& heading = VeruText::label(title, {.size = 20, .weight = VeruText::bold});
    page.append(heading);
    return page;
}

// Shows the pointer as if it rested on the widget (a hovered state, drawn still).
void hoverOnMap(Gtk::Widget& widget) {
    // The entering is replayed at each mapping, for every motion controller the widget has at that
    // time. No matching leave is emitted here. The captured reference stays valid because the
    // handler hangs on the widget's own signal.
    widget.signal_map().connect([&widget] {
        auto controllers = widget.observe_controllers();
        for (guint i = 0; i < controllers->get_n_items(); ++i) {
            auto c = controllers->get_object(i);
            // g_signal_emit_by_name() reads its arguments by the signal's own signature, so the
            // type check picks controllers whose enter takes two doubles, and the coordinates must
            // be written as 6.0: an int would be misread.
            if (GTK_IS_EVENT_CONTROLLER_MOTION(c->gobj())) g_signal_emit_by_name(c->gobj(), "enter", 6.0, 6.0);
        }
    });
}

Gtk::Widget& containers(ColorScheme scheme) {
    auto& line = hbox(22);

    auto& bars = vbox(14);
    auto* floating = Gtk::make_managed<VeruToolbar>(Veru::Density::regular, true, 14);
    // Only the first entry names std::tuple. The loop takes its element type from that one, and
    // the other braced entries are converted to it.
    for (auto [symbol, label, active] : {std::tuple{"sidebar.leading", "Sidebar", false}, {"chevron.left", "Back", false},
                                         {"chevron.right", "Forward", false}, {"arrow.clockwise", "Reload", false},
                                         {"shield.lefthalf.filled", "Privacy", true}, {"sparkle", "Constellation", false}}) {
        floating->append(*Gtk::make_managed<VeruIconButton>(symbol, label, active, std::nullopt, 28, [] {}));
    }
    bars.append(labelled(*floating, "floating · regular"));
    auto* compact = Gtk::make_managed<VeruToolbar>(Veru::Density::compact, false, 0);
    for (auto symbol : {"plus", "square.on.square", "bookmark", "square.and.arrow.up", "ellipsis"}) {
        // The symbol's name doubles as the button's label here.
        compact->append(*Gtk::make_managed<VeruIconButton>(symbol, symbol, false, std::nullopt, 24, [] {}));
    }
    bars.append(labelled(*compact, "in place · compact"));
    line.append(bars);

    // A small sidebar: header, hover rows with favicons, on a bar material.
    auto& list = vbox(2);
    list.set_margin(10);
    list.append(*Gtk::make_managed<VeruSectionHeader>("Pinned"));
    struct Entry {
        const char* title;
        const char* host;
        bool selected;
        bool hovered;
    };
    // One row for each look: selected, hovered and plain.
    for (const Entry& e : {Entry{"Field notes", "notes.example", true, false}, Entry{"Quarterly report", "docs.example", false, true},
                           Entry{"Weather", "weather.example", false, false}}) {
        auto& row = hbox(8);
        row.set_margin_start(6);
        row.set_margin_end(6);
        row.set_margin_top(5);
        row.set_margin_bottom(5);
        row.append(*Gtk::make_managed<Favicon>(nullptr, e.host, 16));
        row.append(VeruText::label(e.title, {.size = 12.5}));
        auto* hoverRow = Gtk::make_managed<HoverRow>(e.selected, 7, row);
        if (e.hovered) hoverOnMap(*hoverRow);
        list.append(*hoverRow);
    }
    list.append(*Gtk::make_managed<SectionLabel>("Today"));
    auto* effect = Gtk::make_managed<VisualEffect>(VisualEffect::Material::sidebar, VisualEffect::Blending::behindWindow);
    // The nesting goes from the inside out: list, material, sidebar, rounded surface. The width is
    // requested on the sidebar, and the surface takes its size from it.
    effect->setChild(&list);
    auto* sidebar = Gtk::make_managed<VeruSidebar>(VeruSidebar::Edge::leading, *effect);
    sidebar->set_size_request(190, -1);
    auto& frame = veruSurface(*sidebar, VeruLevel::panel, 12);
    // Keeps the sidebar's material from showing beyond the rounded corners of the surface.
    frame.setClipsContent(true);
    frame.set_valign(Gtk::Align::START);
    line.append(labelled(frame, "sidebar · visual effect · hover rows"));
    (void)scheme;
    return line;
}

// Builds a strip of tabs that share one namespace object. It is created anew on each call, so the
// tabs of the light and the dark page do not share theirs.
Gtk::Widget& tabs() {
    auto ns = std::make_shared<VeruTabNamespace>();
    auto& row = hbox(4);
    struct Sample {
        const char* title;
        const char* host;
        bool selected, pinned, hovered;
        std::optional<Rgba> accent;
        std::optional<std::string> badge;
    };
    // The samples cover a pinned tab with an accent, a selected one with a badge, a hovered one,
    // and an ordinary one with an accent.
    const Sample samples[] = {
        {"Mail", "mail.example", false, true, false, Veru::palette[3], std::nullopt},
        {"Design review: spring", "design.example", true, false, false, std::nullopt, "music.note"},
        {"Flight status", "air.example", false, false, true, std::nullopt, std::nullopt},
        {"Recipes", "food.example", false, false, false, Veru::palette[4], std::nullopt},
    };
    for (const Sample& s : samples) {
        auto* icon = Gtk::make_managed<SiteIcon>(std::string("https://") + s.host + "/favicon.png", s.host, 16,
                                                 &gallerySource());
        auto* tab = Gtk::make_managed<VeruTab>(
            VeruTab::Options{.title = s.title,
                             .isSelected = s.selected,
                             .isPinned = s.pinned,
                             .accent = s.accent ? std::optional(DynamicColor::fixed(*s.accent)) : std::nullopt,
                             .badge = s.badge,
                             .tabNamespace = ns,
                             .closeLabel = "Close Tab",
                             .onClose = [] {}},
            *icon);
        if (s.hovered) tab->signal_map().connect([tab] { tab->setHovering(true); });
        row.append(*tab);
    }
    auto& strip = *Gtk::make_managed<VeruBin>();
    // Leading, top, trailing, bottom: the strip has 3 more below the tabs than above them.
    strip.setPadding(6, 5, 6, 8);
    strip.setChild(&row);
    auto& surface = veruSurface(strip, VeruLevel::chrome, 12);
    // Without this the surface could be stretched to the page's width instead of ending after the
    // last tab.
    surface.set_halign(Gtk::Align::START);
    return surface;
}

Gtk::Widget& searchFields() {
    // Static, so that the text lives on after the function returns. Both pages are therefore bound
    // to the same two properties, not to copies of their own.
    static quarn::Property<std::string> empty;
    static quarn::Property<std::string> typed{std::string("reader mode")};
    auto& line = hbox(16);
    auto* first = Gtk::make_managed<VeruSearchField>(empty, VeruSearchField::Options{.placeholder = "Search history", .height = 30});
    first->set_size_request(250, -1);
    line.append(labelled(*first, "empty · 30 high, radius 15"));
    auto* accessory = Gtk::make_managed<VeruChip>("Tabs", std::nullopt, DynamicColor::fixed(Veru::blue), false);
    auto* second = Gtk::make_managed<VeruSearchField>(
        typed, VeruSearchField::Options{.placeholder = "Search", .height = 34, .fontSize = 14, .accessory = accessory});
    second->set_size_request(290, -1);
    // The focused state is set at mapping, and again each time the field is mapped anew.
    second->signal_map().connect([second] { second->field().setFocused(true); });
    line.append(labelled(*second, "text, clear button, accessory · focused"));
    return line;
}

Gtk::Widget& progress() {
    auto& line = hbox(20);
    auto& bars = vbox(14);
    bars.set_hexpand(true);
    // Adds one bar with its caption to the column. A value of nullopt gives an indeterminate bar.
    // The lambda holds bars by reference, which is fine because it is used only within this
    // function.
    auto addBar = [&](std::optional<double> value, const char* text, bool still) {
        auto* bar = Gtk::make_managed<VeruProgressIndicator>(value, VeruProgressIndicator::Style::line, 3);
        bar->set_hexpand(true);
        // The override is put on this one bar, so the indeterminate bar above it keeps moving and
        // the two can be compared.
        if (still) VeruEnvironment::overridePolicy(*bar, MotionPolicy{.reduceMotion = true});
        auto& box = vbox(4);
        box.append(*bar);
        auto& label = caption(text);
        label.set_xalign(0);
        box.append(label);
        bars.append(box);
    };
    addBar(0.42, "42 % · value “42 %”", false);
    addBar(std::nullopt, "indeterminate · slides with the clock", false);
    addBar(std::nullopt, "indeterminate · reduced motion, still at 60 %", true);
    line.append(bars);
    // The pair's type is spelled out because the first value, 0.0, would otherwise make the
    // element type a plain double, which the nullopt of the last entry cannot become.
    for (auto [value, text] : {std::pair<std::optional<double>, const char*>{0.0, "0 → 2 %"}, {0.68, "68 %"}, {std::nullopt, "unknown"}}) {
        auto* ring = Gtk::make_managed<VeruProgressIndicator>(value, VeruProgressIndicator::Style::ring, 4);
        // A ring gets equal width and height, while the bars above take their width from the
        // expanding column.
        ring->set_size_request(38, 38);
        line.append(labelled(*ring, text));
    }
    return line;
}

Gtk::Widget& toasts() {
    // Static like the search texts: the messages stay alive after the call, and a second page
    // shows the same two objects.
    static quarn::Property<VeruToast::Message> success{VeruToastMessage("Added to Reading List")};
    static quarn::Property<VeruToast::Message> failure{VeruToastMessage::failure("The PDF could not be saved.")};
    auto& line = hbox(14);
    // Shown for the gallery's life: no duration runs out.
    for (auto* message : {&success, &failure}) {
        auto* toast = Gtk::make_managed<VeruToast>(*message, VeruToast::Edge::bottom, 1e7);
        toast->set_valign(Gtk::Align::START);
        line.append(*toast);
    }
    return line;
}

// Shows chips with and without a symbol, selected and not, then glyphs and icons, then loading
// placeholders. "Reading" and "Shopping" are the selected ones and so appear white on their solid
// tint; the others have their tint on a 14 % fill of it.
Gtk::Widget& chipsAndGlyphs() {
    auto& box = vbox(14);
    auto& chips = hbox(8);
    chips.append(*Gtk::make_managed<VeruChip>("Reading", std::string("book"), DynamicColor::fixed(Veru::violet), true));
    chips.append(*Gtk::make_managed<VeruChip>("Work", std::string("briefcase"), DynamicColor::fixed(Veru::blue), false));
    chips.append(*Gtk::make_managed<VeruChip>("Travel", std::nullopt, DynamicColor::fixed(Veru::palette[3]), false));
    chips.append(*Gtk::make_managed<VeruChip>("Shopping", std::string("cart"), DynamicColor::fixed(Veru::palette[4]), true));
    chips.append(*Gtk::make_managed<VeruChip>("Later", std::nullopt, DynamicColor::fixed(Veru::palette[5]), false));
    box.append(chips);

    auto& glyphs = hbox(14);
    glyphs.set_valign(Gtk::Align::END);
    glyphs.append(labelled(*Gtk::make_managed<VeruSiteGlyph>(nullptr, "example.com", 32, DynamicColor::fixed(Veru::violet)),
                           "glyph"));
    // The host starts with a letter that takes two bytes in UTF-8, so a glyph made from the first
    // byte alone would be broken text. The caption names the expected capital.
    glyphs.append(labelled(*Gtk::make_managed<VeruSiteGlyph>(nullptr, "\u00e9cole.fr", 32, DynamicColor::fixed(Veru::cyan)),
                           "é → É"));
    glyphs.append(labelled(*Gtk::make_managed<Favicon>(nullptr, "news.example", 24), "favicon"));
    // This icon has no address to look up, whereas the next one has, and gets its picture from
    // gallerySource() during the request.
    glyphs.append(labelled(*Gtk::make_managed<SiteIcon>(std::nullopt, "quarn.example", 20, &gallerySource()), "site icon"));
    glyphs.append(labelled(*Gtk::make_managed<SiteIcon>("https://photos.example/icon.png", "photos.example", 20,
                                                        &gallerySource()),
                           "loaded"));
    auto& skeleton = vbox(7);
    // The placeholders take the width that the glyphs leave free in the row.
    skeleton.set_hexpand(true);
    skeleton.set_valign(Gtk::Align::CENTER);
    skeleton.append(*Gtk::make_managed<SkeletonBlock>(12, 120, 4));
    skeleton.append(*Gtk::make_managed<SkeletonBlock>(10, std::nullopt, 4));
    skeleton.append(*Gtk::make_managed<SkeletonBlock>(10, 180, 4));
    auto& skeletonBox = vbox(5);
    skeletonBox.set_hexpand(true);
    skeletonBox.append(skeleton);
    auto& skeletonCaption = caption("skeleton blocks");
    skeletonBox.append(skeletonCaption);
    glyphs.append(skeletonBox);
    box.append(glyphs);
    return box;
}

// Each card passes its own position, 0 to 5, to veruAppear() and shows the same number as its
// text, so the order of appearance can be read off the cards.
Gtk::Widget& appearRow() {
    auto& line = hbox(10);
    for (int order = 0; order < 6; ++order) {
        auto& card = *Gtk::make_managed<VeruBin>();
        auto& text = VeruText::label("order " + std::to_string(order), {.size = 11.5, .weight = VeruText::medium});
        text.set_xalign(0.5);
        card.setPadding(12, 9);
        card.setChild(&text);
        auto& surface = veruSurface(card, VeruLevel::panel, 10);
        line.append(veruAppear(surface, order));
    }
    return line;
}

}  // namespace

// Widgets are built anew on each call, but the static properties behind the search fields and
// toasts are common to all calls.
Gtk::Widget& VeruComponentGallery::componentsColumn(ColorScheme scheme) {
    // The cast holds because pageColumn() builds a Box; for another widget type this reference
    // cast would throw std::bad_cast.
    auto& page = dynamic_cast<Gtk::Box&>(pageColumn(scheme, scheme == ColorScheme::dark ? "Dark" : "Light"));
    page.append(section("Toolbars, sidebar, section headers", containers(scheme)));
    page.append(section("Tabs", tabs()));
    page.append(section("Search fields", searchFields()));
    page.append(section("Progress", progress()));
    page.append(section("Toasts", toasts()));
    page.append(section("Chips, glyphs and loading", chipsAndGlyphs()));
    page.append(section("Staggered appearance", appearRow()));
    return page;
}

// Builds the larger samples: the palette beside two state cards, and the reader below. State that
// differs by scheme is kept in static pairs, one for light and one for dark.
Gtk::Widget& VeruComponentGallery::contentColumn(ColorScheme scheme) {
    auto& page = dynamic_cast<Gtk::Box&>(pageColumn(scheme, scheme == ColorScheme::dark ? "Dark" : "Light"));
    const bool dark = scheme == ColorScheme::dark;

    // The command palette on an overlay surface, with the third row selected.
    static quarn::Property<std::string> queries[2];
    // The palette keeps references to its query and selection, so both are static. With a slot per
    // scheme, 0 for light and 1 for dark, moving the selection in one palette leaves the other
    // alone.
    static quarn::Property<int> selections[2];
    auto& query = queries[dark ? 1 : 0];
    auto& selection = selections[dark ? 1 : 0];
    // Index 2 is the third item, "Design review: spring". It survives setItems() because that call
    // leaves the selection as it is, and the palette resets it only when the query changes while
    // mapped.
    selection = 2;
    auto* palette = Gtk::make_managed<VeruCommandPalette>(
        query, selection,
        VeruCommandPalette::Options{.placeholder = "Search commands, tabs and history",
                                    .hint = "↑↓ to choose · Return to run · Esc to close",
                                    .maxListHeight = 190,
                                    .onRun = [](const VeruCommandItem&) {},
                                    .onDismiss = [] {}});
    // Each entry gives id, symbol, title, subtitle and trailing text. An empty subtitle or
    // trailing text leaves out that label or badge, so the list shows rows with one, both and, in
    // "tab-1" and "history", a subtitle alone.
    palette->setItems({{"new-tab", "plus", "New Tab", "", "Ctrl+T"},
                       {"reader", "doc.plaintext", "Toggle Reader", "Show the article only", "Ctrl+Shift+R"},
                       {"tab-1", "globe", "Design review: spring", "design.example", ""},
                       {"history", "clock", "Flight status", "air.example · yesterday", ""},
                       {"split", "rectangle.split.2x1", "Split View", "", "Ctrl+\\"},
                       {"settings", "gearshape", "Settings", "", "Ctrl+,"}});
    auto& panel = *Gtk::make_managed<VeruFloatingPanel>(*palette, 16, std::nullopt, VeruFloatingPanel::UnitPoint::top());
    // The palette sets no width of its own, so the panel requests it; -1 leaves the height to the
    // content.
    panel.set_size_request(440, -1);
    panel.set_valign(Gtk::Align::START);

    auto& top = hbox(18);
    top.append(section("Command palette", panel));
    auto& states = vbox(10);
    auto* empty = Gtk::make_managed<VeruEmptyState>("tray.and.arrow.down", "No downloads", "Files you download appear here.",
                                                    std::string("Open Folder"), [] {});
    auto& emptyCard = veruSurface(*empty, VeruLevel::panel, 14);
    states.append(emptyCard);
    auto* state = Gtk::make_managed<StateView>("wifi.slash", "You are offline", "Check the connection.",
                                               DynamicColor::fixed(Veru::palette[4]), std::string("Try Again"), [] {}, true);
    auto& stateCard = veruSurface(*state, VeruLevel::panel, 14);
    states.append(stateCard);
    states.set_hexpand(true);
    top.append(section("Empty state · state view", states));
    page.append(top);

    // The reader: paper in the light column, dark in the dark one.
    static UserDefaults light(std::nullopt), darkDefaults(std::nullopt);
    // Theme and font size are written into the store, so each scheme needs its own: with a shared
    // one, building the second page would overwrite the theme of the first.
    UserDefaults& defaults = dark ? darkDefaults : light;
    // Set before the reader is built, so that it finds the theme and size of its page from the
    // start.
    defaults.setReaderTheme(dark ? "dark" : "paper");
    defaults.setReaderFontSize(16);
    // The blocks go through five kinds, p, h2, li, quote and pre, with two list items in a row and
    // a closing paragraph.
    const ReaderArticle article{
        "The Slow Web",
        "By Ada Lindqvist",
        {{"p", "Pages that load in a blink are a pleasure, but the pages we remember are the ones we read to the end. "
               "A reading column, a calm typeface and a little room to breathe do more for them than any animation."},
         {"h2", "Less chrome, more words"},
         {"li", "Keep the measure near seventy characters."},
         {"li", "Let headings breathe above more than below."},
         {"quote", "Typography is what language looks like."},
         {"pre", "reader.fontSize = 18  // 13 … 30"},
         {"p", "The reader keeps its size and theme for every article, across launches."}}};
    auto* reader = Gtk::make_managed<VeruReaderView>(article, Url::parse("https://slowweb.example/essays/slow"), true,
                                                     [] {}, defaults);
    // The fixed height keeps the reader from growing with the article and leaves it something to
    // scroll.
    reader->set_size_request(-1, 430);
    if (dark) {
        // An adjustment clamps its value to the current range, so 70 can take effect only once the
        // article has been laid out; hence a delay of 300 ms instead of setting it directly at
        // mapping.
        reader->signal_map().connect([reader] {
            // Scrolled a little, so that the trail shows some progress.
            Glib::signal_timeout().connect_once([reader] { reader->scroller().get_vadjustment()->set_value(70); }, 300);
        });
    }
    auto& readerCard = veruSurface(*reader, VeruLevel::panel, 14);
    // The reader paints its own theme background, which has to stay inside the card's rounded
    // corners.
    readerCard.setClipsContent(true);
    page.append(section(dark ? "Reader view · dark theme" : "Reader view · paper theme", readerCard));
    return page;
}

}  // namespace quarn
