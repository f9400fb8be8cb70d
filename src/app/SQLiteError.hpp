#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace quarn {

// The one error of the database wrapper: SQLite's result code and message.
class SQLiteError : public std::exception {
public:
    SQLiteError(int32_t code, std::string message);

    int32_t code() const { return code_; }
    const std::string& message() const { return message_; }
    // "SQLite error <code>: <message>"
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const SQLiteError& a, const SQLiteError& b) {
        return a.code_ == b.code_ && a.message_ == b.message_;
    }

private:
    int32_t code_;
    std::string message_;
    std::string description_;
};

}  // namespace quarn
