#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <utility>

namespace quarn {

// An observable value whose every assignment notifies, even of an equal value:
// for values whose observers must hear each new request (a new prompt, a new model).
template <typename T>
class NotifyingProperty {
public:
    NotifyingProperty() = default;
    explicit NotifyingProperty(T initial) : value_(std::move(initial)) {}

    NotifyingProperty(const NotifyingProperty&) = delete;
    NotifyingProperty& operator=(const NotifyingProperty&) = delete;

    const T& get() const { return value_; }
    const T& operator()() const { return value_; }
    operator const T&() const { return value_; }

    void set(T value) {
        value_ = std::move(value);
        changed_.emit(value_);
    }
    NotifyingProperty& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    sigc::signal<void(const T&)>& signalChanged() { return changed_; }

    sigc::connection observe(std::function<void(const T&)> fn) { return changed_.connect(std::move(fn)); }

private:
    T value_{};
    sigc::signal<void(const T&)> changed_;
};

}  // namespace quarn
