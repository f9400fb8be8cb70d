#pragma once

#include <string>

namespace quarn {

// User-visible text: the English text is the message id.
std::string tr(const char* english);

// Replaces each "%s" in order with the arguments (the original's "%@").
std::string trFormat(const char* english, std::initializer_list<std::string> args);

// Binds the text domain once at start-up.
void initI18n(const char* localeDir);

}  // namespace quarn
