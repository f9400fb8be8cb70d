/*
 * Composes the description once at construction, so what() only hands out stored text.
 */
#include "app/SQLiteError.hpp"

namespace quarn {

SQLiteError::SQLiteError(int32_t code, std::string message)
    : code_(code), message_(std::move(message)),
      description_("SQLite error " + std::to_string(code_) + ": " + message_) {}

}  // namespace quarn
