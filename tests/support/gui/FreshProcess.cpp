/*
 * Starts this same executable again with a gtest filter for the running test and an environment
 * variable that marks the child. A test branches on `inFreshProcess`: the parent launches the
 * child and the child does the real checks.
 */
#include "support/gui/FreshProcess.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quarn::test {

namespace {
constexpr const char* kFreshProcess = "QUARN_TEST_FRESH_PROCESS";
}

bool inFreshProcess() { return std::getenv(kFreshProcess) != nullptr; }

void runCurrentTestInFreshProcess() {
    // Without this guard a child that got here would start another child, and so on.
    ASSERT_FALSE(inFreshProcess()) << "already in a fresh process";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // Changes a copy, so the parent itself never looks like a fresh process.
    gchar** envp = g_environ_setenv(g_get_environ(), kFreshProcess, "1", TRUE);
    const gchar* argv[] = {"/proc/self/exe", filter.c_str(), nullptr};
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), envp, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                                  nullptr, &status, &error);
    g_strfreev(envp);
    ASSERT_TRUE(ran) << (error ? error->message : "");
    // Fails on a non-zero exit code as well as on death by a signal.
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "the test failed in a fresh process";
}

}  // namespace quarn::test
