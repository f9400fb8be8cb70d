#pragma once

#include "library/AddressSuggestion.hpp"

#include <gtkmm/box.h>

#include <functional>
#include <vector>

namespace quarn {

class AddressBarModel;
class HoverRow;
class VeruSymbolView;

// The floating list of address suggestions under the address field: one row
// per suggestion of the model, the model's selection highlighted. It never
// takes the keyboard focus, so the field keeps it while a row is clicked; a
// click chooses that row, whatever the keyboard highlighted.
class SuggestionList : public Gtk::Box {
public:
    SuggestionList(AddressBarModel& model, std::function<void(const AddressSuggestion&)> choose);

    // The rows as shown, in order.
    size_t rowCount() const { return rows_.size(); }
    HoverRow& row(size_t index) { return *rows_.at(index).row; }
    VeruSymbolView& rowSymbol(size_t index) { return *rows_.at(index).symbol; }
    const AddressSuggestion& rowSuggestion(size_t index) const { return rows_.at(index).suggestion; }
    // What a click on the row does.
    void press(size_t index);

protected:
    // As wide as the root view asks, however long the texts: they truncate.
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;

private:
    struct Row {
        AddressSuggestion suggestion;
        HoverRow* row;
        VeruSymbolView* symbol;
    };

    void rebuild();
    void refreshSelection();

    AddressBarModel& model_;
    std::function<void(const AddressSuggestion&)> choose_;
    Gtk::Box* column_;
    std::vector<Row> rows_;
};

}  // namespace quarn
