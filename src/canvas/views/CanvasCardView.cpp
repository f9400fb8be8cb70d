/*
 * Draws one canvas card and turns pointer input on it into calls on the controller. A VeruSurface
 * fills the widget and holds a body that rebuild() makes from the card's kind: text, image or
 * link. The view works from its own copy of the card, which setCard() replaces; edits, clicks and
 * drags go out with the card's id through CanvasCardActions and CanvasCardDrag. Observers on the
 * controller's selection, editing and connecting values lead to refreshState(), which rebuilds
 * only when a text card enters or leaves editing. At draw time the surface comes from a cached
 * picture or is drawn live, depending on the picture scale, the hover growth and the editor.
 */
#include "canvas/views/CanvasCardView.hpp"

#include "base/I18n.hpp"
#include "canvas/CanvasController.hpp"
#include "design/MotionPolicy.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruTextBlock.hpp"
#include "design/components/VeruTextColumn.hpp"
#include "design/components/VeruWidgets.hpp"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/overlay.h>
#include <giomm/menu.h>

#include <cmath>

namespace quarn {

namespace {

constexpr double kRadius = CanvasCardView::radius;
// Only the drawing grows, not the allocation: a card 200 wide is drawn 203 wide and its neighbours
// stay put.
constexpr double kHoverScale = 1.015;

// The card's fill behind its content: a note's palette tint or the card fill.
class CardBody : public Gtk::Widget {
public:
    CardBody() : Glib::ObjectBase("QuarnCanvasCardBody") {
        set_overflow(Gtk::Overflow::HIDDEN);
        VeruWidgets::unparentChildrenOnDestroy(*this);
    }
    // The child is attached with set_parent(), so no container takes it off, and GTK expects a
    // widget to have no children left when it is finalized.
    ~CardBody() override { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }
    // Holds one child at most: layout and drawing look only at the first child, so the old one is
    // taken off before the new one goes in.
    void setChild(Gtk::Widget& child) {
        if (auto* old = get_first_child()) old->unparent();
        child.set_parent(*this);
    }
    // No index means the plain card fill. A given index is used as it is to pick from
    // Veru::palette while drawing, so it has to lie within the palette.
    void setTint(std::optional<int> paletteIndex) {
        tint_ = paletteIndex;
        queue_draw();
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    // Asks for no room whatever the content needs, so a long text cannot push the card larger;
    // what does not fit is cut by the rounded clip.
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        if (auto* child = get_first_child()) child->size_allocate({0, 0, width, height}, baseline);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        // Resolved at each draw rather than stored, so a redraw picks up the appearance scheme in
        // force then.
        const Rgba color = tint_ ? Veru::palette[*tint_].opacity(0.16)
                                 : Veru::cardFill.resolve(VeruAppearance::schemeOf(*this));
        GskRoundedRect shape;
        const graphene_rect_t bounds =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        gsk_rounded_rect_init_from_rect(&shape, &bounds, kRadius);
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &shape);
        const GdkRGBA rgba{static_cast<float>(color.red), static_cast<float>(color.green),
                           static_cast<float>(color.blue), static_cast<float>(color.alpha)};
        gtk_snapshot_append_color(snapshot->gobj(), &rgba, &bounds);
        if (auto* child = get_first_child()) snapshot_child(*child, snapshot);
        gtk_snapshot_pop(snapshot->gobj());
    }

private:
    std::optional<int> tint_;
};

// A card's text: boards show many cards at once, so no labels to measure.
VeruTextBlock& line(const std::string& text, VeruText::Font font, VeruText::Style style, int lines) {
    return *Gtk::make_managed<VeruTextBlock>(text, font, style, lines);
}

}  // namespace

CanvasCardView::CanvasCardView(CanvasCard card, CanvasController& controller, Opener open, double scale,
                               bool isDimmed, std::optional<std::filesystem::path> image)
    : Glib::ObjectBase("QuarnCanvasCardView"),
      card_(std::move(card)),
      controller_(controller),
      open_(std::move(open)),
      scale_(scale),
      dimmed_(isDimmed),
      image_(std::move(image)),
      animator_(*this) {
    set_name("canvas-card");
    set_focusable(false);
    VeruWidgets::unparentChildrenOnDestroy(*this);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   CanvasCardActions::accessibleLabel(card_).c_str(), -1);

    surface_ = Gtk::make_managed<VeruSurface>(VeruLevel::panel, kRadius);
    surface_->set_parent(*this);
    surface_->setDrawnScale(scale_);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion);

    click_ = Gtk::GestureClick::create();
    click_->set_button(GDK_BUTTON_PRIMARY);
    // Cleared at the next press and not when the drag ends, so the release that finishes a drag
    // still finds it set and is not taken for a click.
    click_->signal_pressed().connect([this](int, double, double) { dragStarted_ = false; });
    // A double click arrives as two releases: the first, with a count of 1, runs click(), the
    // second, with a count of 2, runs doubleClick(). A third quick release does nothing.
    click_->signal_released().connect([this](int presses, double, double) {
        if (dragStarted_) return;
        if (presses == 2) {
            CanvasCardActions::doubleClick(controller_, card_, open_);
        } else if (presses == 1) {
            // The modifiers belong to the event being handled, so they have to be read inside the
            // handler.
            const auto state = click_->get_current_event_state();
            CanvasCardActions::click(controller_, card_.id,
                                     (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK,
                                     (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK);
        }
    });
    add_controller(click_);

    secondary_ = Gtk::GestureClick::create();
    secondary_->set_button(GDK_BUTTON_SECONDARY);
    secondary_->signal_pressed().connect([this](int, double, double) { openMenu(); });
    add_controller(secondary_);

    // Translations are taken from the window's coordinates: the card itself
    // moves (and scales) under the pointer while it is dragged.
    dragGesture_ = Gtk::GestureDrag::create();
    dragGesture_->set_button(GDK_BUTTON_PRIMARY);
    struct Start {
        double x = 0, y = 0;
    };
    // Shared by the begin and update handlers, which both outlive this constructor and so cannot
    // refer to a local variable.
    auto start = std::make_shared<Start>();
    // Gives false when there is no current event or it carries no position; an update is then
    // skipped.
    auto windowPoint = [this](Start& out) {
        auto* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(dragGesture_->gobj()));
        if (!event) return false;
        return static_cast<bool>(gdk_event_get_position(event, &out.x, &out.y));
    };
    dragGesture_->signal_drag_begin().connect([start, windowPoint](double, double) { windowPoint(*start); });
    dragGesture_->signal_drag_update().connect([this, start, windowPoint](double, double) {
        Start now;
        if (!windowPoint(now)) return;
        const double dx = now.x - start->x, dy = now.y - start->y;
        // Tested before the distance, so moving the pointer to select text in the open editor does
        // not move the card.
        if (isEditing()) return;
        // The distance is the straight line from the press: 3 across and 4 down count as 5. It
        // matters only until the drag starts; after that the card follows even back to where it
        // began.
        if (!dragStarted_ && std::hypot(dx, dy) < CanvasCardDrag::kStartDistance) return;
        if (!dragStarted_) {
            dragStarted_ = true;
            // Claiming the press makes GTK withdraw it from the other gestures competing for it,
            // such as those of a parent.
            dragGesture_->set_state(Gtk::EventSequenceState::CLAIMED);
            setHovering(hovering_);
        }
        // The offsets are the whole way since the press, not the step since the last update:
        // moving 10 and then 5 more to the right passes 10, then 15.
        drag_.change(controller_, card_.id, dx, dy, scale_);
    });
    dragGesture_->signal_drag_end().connect([this](double, double) {
        // The gesture also ends after a plain click, when no drag was begun and there is nothing
        // to finish.
        if (!drag_.isDragging()) return;
        drag_.end(controller_);
        // The hover growth is held back during a drag, so it is worked out again once the drag is
        // over and the pointer may still be on the card.
        setHovering(hovering_);
    });
    add_controller(dragGesture_);

    auto refresh = [this](const auto&) { refreshState(); };
    selectionConnection_ = controller_.selection.observe(refresh);
    editingConnection_ = controller_.editing.observe(refresh);
    connectingConnection_ = controller_.connectingFrom.observe(refresh);
    // The order matters: rebuild() records the editing state it built for, so refreshState() then
    // sets the glow and the accessible state without building the body a second time.
    rebuild();
    refreshState();
}

// The observers capture this view, so they are disconnected here; the controller is only referred
// to and may live on. The node kept for comparison is a plain C reference and must be given back
// by hand.
CanvasCardView::~CanvasCardView() {
    if (pictured_) gsk_render_node_unref(pictured_);
    selectionConnection_.disconnect();
    editingConnection_.disconnect();
    connectingConnection_.disconnect();
    VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
}

// Asks the controller for the state now, whereas shownEditing_ tells what the present body was
// built for. The two differ between a change of editing and the rebuild that follows it.
bool CanvasCardView::isEditing() const {
    return controller_.editing() == card_.id;
}

// Rebuilds only when something built into the body differs; a new size or position alone keeps it.
// While the editor is open a changed text does not count, because text typed there comes back
// through here and a rebuild would throw away the editor with its caret.
void CanvasCardView::setCard(const CanvasCard& card, std::optional<std::filesystem::path> image) {
    const bool sameLook = card.kind == card_.kind && card.title == card_.title && card.url == card_.url &&
                          card.colorIndex == card_.colorIndex && image == image_ &&
                          (card.text == card_.text || shownEditing_);
    // Replaced only after the comparison above, which needs the old card, and before rebuild(),
    // which reads the new one.
    card_ = card;
    image_ = std::move(image);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   CanvasCardActions::accessibleLabel(card_).c_str(), -1);
    if (!sameLook) {
        rebuild();
    } else if (editor_ && std::string(editor_->get_buffer()->get_text()) != card_.text) {
        // set_text() deletes and then inserts, and each step emits a change. Without the flag the
        // handler in buildText() would write these back to the controller, an empty text among
        // them. Equal text never gets here, so the caret stays put while typing.
        writingText_ = true;
        editor_->get_buffer()->set_text(card_.text);
        writingText_ = false;
    }
}

// The new scale is kept for drags in any case, but reaches the surface only while no picture scale
// overrides it.
void CanvasCardView::setScale(double scale) {
    scale_ = scale;
    if (pictureScale_ <= 0) surface_->setDrawnScale(scale);
}

// A positive value overrides the card's scale and turns the cached picture on; zero or less turns
// both off. With a scale of 0.5, passing 2 has the surface drawn for 2, and passing 0 later
// returns it to 0.5.
void CanvasCardView::setPictureScale(double scale) {
    if (scale == pictureScale_) return;
    pictureScale_ = scale;
    surface_->setDrawnScale(scale > 0 ? scale : scale_);
    queue_draw();
}

// The opacity is applied around the content while drawing, so a cached picture stays valid when
// this changes.
void CanvasCardView::setDimmed(bool isDimmed) {
    if (dimmed_ == isDimmed) return;
    dimmed_ = isDimmed;
    queue_draw();
}

// The editor belongs to the body about to be replaced, so its pointer is cleared first and only
// buildText() sets it again. shownEditing_ has to be set before the body is built, since
// buildText() chooses by it.
void CanvasCardView::rebuild() {
    editor_ = nullptr;
    shownEditing_ = isEditing();
    auto* body = Gtk::make_managed<CardBody>();
    body->setTint(CanvasCardActions::noteTint(card_));
    switch (CanvasCardActions::layout(card_.kind)) {
    case CanvasCardActions::Layout::text: body->setChild(buildText()); break;
    case CanvasCardActions::Layout::image: body->setChild(buildImage()); break;
    case CanvasCardActions::Layout::link: body->setChild(buildLink()); break;
    }
    surface_->setChild(body);
}

Gtk::Widget& CanvasCardView::buildText() {
    auto& stack = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    stack.set_margin(10);
    if (card_.kind == CanvasCard::Kind::text) {
        auto& quote = *Gtk::make_managed<VeruSymbolView>("text.quote", VeruText::captionSize);
        quote.set_halign(Gtk::Align::START);
        quote.setColor(Veru::secondary);
        stack.append(quote);
    }
    if (shownEditing_) {
        editor_ = Gtk::make_managed<Gtk::TextView>();
        editor_->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
        editor_->set_vexpand(true);
        editor_->add_css_class("canvas-note-editor");
        // Filled before the handler is connected, so opening the editor does not count as an edit.
        editor_->get_buffer()->set_text(card_.text);
        editor_->get_buffer()->signal_changed().connect([this] {
            if (writingText_ || !editor_) return;
            CanvasCardActions::writeText(controller_, card_.id, std::string(editor_->get_buffer()->get_text()));
        });
        auto* editor = editor_;
        // The focus waits until the editor is mapped, since at this point it is not yet in the
        // card. The handler holds this editor itself, because editor_ may be cleared or replaced
        // by a later rebuild.
        editor_->signal_map().connect([editor] { editor->grab_focus(); });
        stack.append(*editor_);
    } else {
        // The hint is only shown, never stored in the card; opening the editor on such a card
        // starts from an empty text.
        const bool empty = card_.text.empty();
        auto& text = line(empty ? tr("Double-click to write") : card_.text, {VeruText::bodySize},
                          empty ? VeruText::Style::tertiary : VeruText::Style::primary, 0);
        text.set_valign(Gtk::Align::START);
        text.set_vexpand(true);
        stack.append(text);
        if (card_.url)
            stack.append(line(CanvasCardActions::textHostLine(card_), {VeruText::captionSize - 1},
                              VeruText::Style::secondary, 1));
    }
    return stack;
}

Gtk::Widget& CanvasCardView::buildImage() {
    auto& overlay = *Gtk::make_managed<Gtk::Overlay>();
    std::optional<Glib::RefPtr<Gdk::Texture>> texture;
    if (image_) {
        // The file is read and decoded on this thread each time the body is built. A file that
        // cannot be loaded ends in the same placeholder as a card without a path.
        try {
            texture = Gdk::Texture::create_from_filename(image_->string());
        } catch (const Glib::Error&) {
        }
    }
    if (texture && *texture) {
        auto& picture = *Gtk::make_managed<Gtk::Picture>(*texture);
        picture.set_name("canvas-card-image");
        // Covers the whole card and cuts what sticks out: an image of 400 by 200 in a card of 200
        // by 200 keeps its size and loses 100 on each side.
        gtk_picture_set_content_fit(picture.gobj(), GTK_CONTENT_FIT_COVER);
        // Without this the picture would ask for at least the image's own size.
        picture.set_can_shrink(true);
        overlay.set_child(picture);
    } else {
        auto& placeholder = *Gtk::make_managed<VeruTextColumn>(4);
        placeholder.set_name("canvas-card-placeholder");
        placeholder.set_valign(Gtk::Align::CENTER);
        placeholder.set_halign(Gtk::Align::CENTER);
        auto& photo = *Gtk::make_managed<VeruSymbolView>("photo", VeruText::title2Size);
        photo.setColor(Veru::tertiary);
        placeholder.append(photo);
        auto& note = VeruText::label(tr("Image kept on the device that added it"), {VeruText::captionSize - 1},
                                     VeruText::Style::secondary);
        note.set_justify(Gtk::Justification::CENTER);
        note.set_wrap(true);
        note.set_xalign(0.5);
        placeholder.append(note);
        overlay.set_child(placeholder);
    }
    if (!card_.title.empty()) {
        auto& title = line(card_.title, {VeruText::captionSize, VeruText::medium}, VeruText::Style::primary, 1);
        title.set_margin_start(8);
        title.set_margin_end(8);
        title.set_margin_top(4);
        title.set_margin_bottom(4);
        auto& capsule = veruSurface(title, VeruLevel::chrome, 999);
        capsule.set_halign(Gtk::Align::START);
        capsule.set_valign(Gtk::Align::END);
        capsule.set_margin(6);
        overlay.add_overlay(capsule);
    }
    return overlay;
}

Gtk::Widget& CanvasCardView::buildLink() {
    auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row.set_margin(10);
    row.set_valign(Gtk::Align::START);
    // Kinds other than pdf and reference that use the link layout get the globe.
    const char* symbol = card_.kind == CanvasCard::Kind::pdf         ? "doc.richtext"
                         : card_.kind == CanvasCard::Kind::reference ? "quote.opening"
                                                                     : "globe";
    auto& badge = *Gtk::make_managed<VeruSymbolView>(symbol, VeruText::bodySize);
    badge.setColor(Veru::accent);
    badge.set_size_request(28, 28);
    badge.set_valign(Gtk::Align::START);
    badge.add_css_class("canvas-card-badge");
    row.append(badge);
    // Not a box: the row would ask it its width for a height, a search laying the text out at many widths.
    auto& lines = *Gtk::make_managed<VeruTextColumn>(2);
    lines.set_hexpand(true);
    lines.append(line(CanvasCardActions::linkTitleLine(card_), {VeruText::bodySize, VeruText::medium},
                      VeruText::Style::primary, 2));
    lines.append(line(CanvasCardActions::linkHostLine(card_), {VeruText::captionSize}, VeruText::Style::secondary, 1));
    if (!card_.text.empty())
        lines.append(line(card_.text, {VeruText::captionSize}, VeruText::Style::secondary, 2));
    row.append(lines);
    return row;
}

// Runs after a change to any of the three observed values and reads them all afresh, so it does
// not matter which one changed. The glow marks a selected card and also the one a connection
// starts from, while assistive technology is told of the selection only.
void CanvasCardView::refreshState() {
    const bool selected = controller_.selection().contains(card_.id);
    surface_->setLuminous(selected || controller_.connectingFrom() == card_.id);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected ? TRUE : FALSE, -1);
    // Only the text layout has an editor, so for other kinds a change of editing leaves the body
    // as it is.
    if (isEditing() != shownEditing_ && CanvasCardActions::layout(card_.kind) == CanvasCardActions::Layout::text)
        rebuild();
}

void CanvasCardView::setHovering(bool hovering) {
    hovering_ = hovering;
    // A dragged card goes back to its plain size even with the pointer over it.
    const double target = hovering_ && !drag_.isDragging() ? kHoverScale : 1.0;
    // Compares with where the animation is heading, not where it is now, so repeated calls do not
    // start it again.
    if (hoverScale_.target()[0] == target) return;
    animator_.animate(hoverScale_, {target}, MotionPolicy::current().resolve(MotionToken::quick),
                      [this](const auto&) { queue_draw(); });
    queue_draw();
}

// Builds the menu and its actions anew at each opening, so the entries fit the card as it is then.
void CanvasCardView::openMenu() {
    auto items = CanvasCardActions::menu(card_);
    actions_ = Gio::SimpleActionGroup::create();
    auto model = Gio::Menu::create();
    auto section = Gio::Menu::create();
    Glib::RefPtr<Gio::Menu> colours;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto item = items[i];
        // A divider closes the section gathered so far and begins the next; the last section has
        // none after it and is added past the loop.
        if (item.action == CanvasCardActions::MenuItem::Action::divider) {
            model->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        // The number is the place in the whole list, dividers included: an entry, a divider and an
        // entry give item0 and item2. Menu and action use the same name, which is what ties them
        // together.
        const auto name = "item" + std::to_string(i);
        // The item is captured by value, since the list it comes from is gone by the time an entry
        // is chosen.
        actions_->add_action(name, [this, item] {
            // A copy, so the card being acted on stays the same even if the action leads back into
            // setCard().
            const auto card = card_;
            CanvasCardActions::perform(controller_, card, item, open_,
                                       [this](const std::string& text) { get_clipboard()->set_text(text); });
        });
        if (item.action == CanvasCardActions::MenuItem::Action::colour) {
            // The submenu appears where the first colour stands, and every later colour joins it,
            // even one past a divider.
            if (!colours) {
                colours = Gio::Menu::create();
                section->append_submenu(tr("Colour"), colours);
            }
            colours->append(item.label, "card." + name);
        } else {
            section->append(item.label, "card." + name);
        }
    }
    model->append_section(section);
    insert_action_group("card", actions_);
    // The last popover stays attached after it closes, so it is taken off here before another
    // takes its place.
    if (menu_) menu_->unparent();
    menu_ = Gtk::make_managed<Gtk::PopoverMenu>(model);
    menu_->set_parent(*this);
    menu_->set_has_arrow(false);
    menu_->popup();
}

// Without a phase the gesture receives no events, while clicks, hover and the menu go on working.
void CanvasCardView::setDraggable(bool draggable) {
    dragGesture_->set_propagation_phase(draggable ? Gtk::PropagationPhase::BUBBLE : Gtk::PropagationPhase::NONE);
}

// The request is the card's stored size, fractions dropped, whatever the content or the other
// dimension. It is only a request: the card list allocates its own width and row height instead.
void CanvasCardView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = static_cast<int>(orientation == Gtk::Orientation::HORIZONTAL ? card_.width : card_.height);
    minimumBaseline = naturalBaseline = -1;
    (void)forSize;
}

void CanvasCardView::size_allocate_vfunc(int width, int height, int baseline) {
    surface_->size_allocate({0, 0, width, height}, baseline);
    // GTK leaves placing a popover to its parent, so it is presented again at each allocation to
    // follow the card.
    if (menu_) menu_->present();
}

void CanvasCardView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    auto* s = snapshot->gobj();
    gtk_snapshot_save(s);
    if (dimmed_) gtk_snapshot_push_opacity(s, 0.25);
    const double scale = drag_.isDragging() ? 1.0 : hoverScale();
    // A board shows hundreds of cards and redraws them all at every pan and zoom
    // step: the content is painted once into a picture of its pixels, painted again
    // only when the content or the scale it is painted for changes. A card being
    // edited or growing under the pointer draws itself.
    const double factor = pictureScale_ * get_scale_factor();
    if (factor > 0 && scale == 1.0 && !editor_) {
        GtkSnapshot* own = gtk_snapshot_new();
        gtk_widget_snapshot_child(gobj(), GTK_WIDGET(surface_->gobj()), own);
        GskRenderNode* content = gtk_snapshot_free_to_node(own);
        // Comparing pointers is enough, as GTK keeps a widget's node until a redraw is queued. The
        // reference held in pictured_ also prevents a new node from turning up at the old address
        // and passing for the same content.
        if (content != pictured_ || factor != picture_.factor || !picture_) {
            picture_ = VeruNodePicture::paint(content, factor, get_scale_factor());
            ++picturesPainted_;
            // When only the factor changed, both names stand for one node; the reference still
            // held by content keeps it alive between this release and the new one taken below.
            if (pictured_) gsk_render_node_unref(pictured_);
            pictured_ = content ? gsk_render_node_ref(content) : nullptr;
        }
        if (content) gsk_render_node_unref(content);
        picture_.appendTo(s);
    } else {
        // Dropping the picture and its node makes the next resting frame paint a new one.
        picture_ = {};
        if (pictured_) gsk_render_node_unref(pictured_);
        pictured_ = nullptr;
        if (scale != 1.0) {
            // Scales about the centre by moving it to the origin and back. For a width of 200 and
            // a scale of 1.015, the left edge lands at -1.5 and the right one at 201.5.
            const float cx = get_width() / 2.0f, cy = get_height() / 2.0f;
            graphene_point_t centre = GRAPHENE_POINT_INIT(cx, cy);
            gtk_snapshot_translate(s, &centre);
            gtk_snapshot_scale(s, static_cast<float>(scale), static_cast<float>(scale));
            graphene_point_t back = GRAPHENE_POINT_INIT(-cx, -cy);
            gtk_snapshot_translate(s, &back);
        }
        snapshot_child(*surface_, snapshot);
    }
    if (dimmed_) gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
    // Comes after the opacity and the transform are undone, so the menu is neither dimmed nor
    // scaled with the card.
    if (menu_) snapshot_child(*menu_, snapshot);
}

}  // namespace quarn
