#pragma once

#include <sigc++/signal.h>

#include <utility>

namespace quarn {

// An observable value. Observers hear about an assignment only when it changes
// the value (operator==); objects held by pointer compare by identity.
template <typename T>
class Property {
public:
    Property() = default;
    explicit Property(T initial) : value_(std::move(initial)) {}

    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    const T& get() const { return value_; }
    const T& operator()() const { return value_; }
    operator const T&() const { return value_; }

    // Returns true when the value changed (and observers were told).
    bool set(T value) {
        if (value_ == value) return false;
        value_ = std::move(value);
        changed_.emit(value_);
        return true;
    }
    Property& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Observers receive the new value.
    sigc::signal<void(const T&)>& signalChanged() { return changed_; }

    sigc::connection observe(std::function<void(const T&)> fn) {
        return changed_.connect(std::move(fn));
    }

private:
    T value_{};
    sigc::signal<void(const T&)> changed_;
};

}  // namespace quarn
