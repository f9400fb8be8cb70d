#pragma once

#include "base/Scheduler.hpp"

namespace quarn {

// Scheduler on the default GLib main context (the GTK main loop).
class GlibScheduler : public Scheduler {
public:
    void post(std::function<void()> fn) override;
    Task after(Duration delay, std::function<void()> fn) override;
    Clock::time_point now() const override;
};

}  // namespace quarn
