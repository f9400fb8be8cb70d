#pragma once

#include "design/components/VeruSectionHeader.hpp"

namespace quarn {

// The caption above a group of rows: a section header with the same text.
class SectionLabel : public VeruSectionHeader {
public:
    explicit SectionLabel(const std::string& text);
};

}  // namespace quarn
