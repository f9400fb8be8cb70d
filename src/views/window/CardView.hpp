#pragma once

#include "design/CardStyle.hpp"
#include "design/components/VeruBin.hpp"

#include <optional>

namespace quarn {

// A small floating card around one child: the card style (a rounded fill of
// the background colour with a one-point hairline inside its edge) and, when
// given, the card's own shadow. Shadows reach outside the allocation: leave
// room around a card.
class CardView : public VeruBin {
public:
    struct Shadow {
        double opacity = 0;  // of black
        double radius = 0;   // blur
        double y = 0;        // downward offset
    };

    explicit CardView(CardStyle style, std::optional<Shadow> shadow = std::nullopt);
    ~CardView() override;

    const CardStyle& style() const { return style_; }
    const std::optional<Shadow>& shadow() const { return shadow_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    CardStyle style_;
    std::optional<Shadow> shadow_;
};

}  // namespace quarn
