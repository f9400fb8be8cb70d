/*
 * Creates a VeruSearchField with the sidebar's fixed look and puts a margin around it.
 */
#include "views/sidebar/SearchField.hpp"

namespace quarn {

namespace {

// Fills the options in a function because the base class needs them complete in the constructor's
// initializer list.
VeruSearchField::Options searchFieldOptions(const std::string& prompt, const std::string& identifier) {
    VeruSearchField::Options options;
    options.placeholder = prompt;
    options.height = 28;
    options.fontSize = 12.5;
    options.radius = 6;
    options.identifier = identifier;
    return options;
}

}  // namespace

SearchField::SearchField(quarn::Property<std::string>& text, const std::string& prompt, const std::string& identifier)
    : Glib::ObjectBase("QuarnSearchField"), VeruSearchField(text, searchFieldOptions(prompt, identifier)) {
    set_margin(10);
}

}  // namespace quarn
