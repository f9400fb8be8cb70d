/*
 * Forwards the text to the section header and adds no behaviour.
 */
#include "design/components/SectionLabel.hpp"

namespace quarn {

SectionLabel::SectionLabel(const std::string& text) : Glib::ObjectBase("QuarnSectionLabel"), VeruSectionHeader(text) {}

}  // namespace quarn
