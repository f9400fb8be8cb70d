#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

}  // namespace

// The real binary starts on an empty data folder and shows its window.
TEST(Launch, QuarnOpensAWindow) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "e2e tests run under a display (make test)";
    auto dataDir = std::filesystem::temp_directory_path() / ("quarn-e2e-" + std::to_string(getpid()));
    std::filesystem::create_directories(dataDir);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QRNDataDir", dataDir.c_str(), 1);
        execl(QUARN_BINARY, QUARN_BINARY, nullptr);
        _exit(127);
    }

    bool found = false;
    for (int i = 0; i < 100 && !found; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "quarn exited early";
        found = !run("xdotool search --onlyvisible --pid " + std::to_string(child) + " 2>/dev/null").empty();
    }
    EXPECT_TRUE(found) << "no visible window of quarn within 10 s";

    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    std::filesystem::remove_all(dataDir);
}
