#include "app/DiagnosticsLog.hpp"

#include "base/Dates.hpp"
#include "base/Files.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace quarn {
namespace {

namespace fs = std::filesystem;

class DiagnosticsLogTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quarn-log-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        root_ = dir_ / "Quarn Browser";
        log_ = root_ / "diagnostics.log";
    }
    void TearDown() override {
        setDiagnosticLogDestination(std::nullopt);
        fs::remove_all(dir_);
    }

    std::string contents() { return files::readWholeFile(log_).bytes; }

    fs::path dir_, root_, log_;
};

TEST_F(DiagnosticsLogTest, WritesNothingWhileOff) {
    writeDiagnosticLog("session", "save failed: x");
    setDiagnosticLogDestination(log_);
    setDiagnosticLogDestination(std::nullopt);
    writeDiagnosticLog("session", "save failed: y");
    EXPECT_FALSE(fs::exists(root_));
}

TEST_F(DiagnosticsLogTest, FirstLineCreatesTheFolderAndFileThenLinesAreAppended) {
    setDiagnosticLogDestination(log_);
    auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    writeDiagnosticLog("session", "save failed: disk full");
    writeDiagnosticLog("policy", "blocked javascript: unsafe");
    auto after = std::chrono::system_clock::now();

    std::istringstream lines(contents());
    std::string line;
    const std::regex format(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ) \[([a-z]+)\] (.*))");
    std::vector<std::string> categories, messages;
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, format)) << line;
        auto when = parseISO8601(m[1].str());
        ASSERT_TRUE(when);
        EXPECT_GE(*when, before);
        EXPECT_LE(*when, after);
        categories.push_back(m[2]);
        messages.push_back(m[3]);
    }
    EXPECT_EQ(categories, (std::vector<std::string>{"session", "policy"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"save failed: disk full", "blocked javascript: unsafe"}));
    EXPECT_EQ(contents().back(), '\n');
}

TEST_F(DiagnosticsLogTest, MessagesAreWrittenUnchangedWithOneFinalLineFeed) {
    setDiagnosticLogDestination(log_);
    writeDiagnosticLog("blocker", "rule compilation failed:\nline two\n");
    auto text = contents();
    ASSERT_GT(text.size(), 21u);
    EXPECT_EQ(text.substr(21), "[blocker] rule compilation failed:\nline two\n\n");
}

TEST_F(DiagnosticsLogTest, DeletedFileIsRecreatedByTheNextLine) {
    setDiagnosticLogDestination(log_);
    writeDiagnosticLog("navigation", "first");
    fs::remove_all(root_);
    writeDiagnosticLog("navigation", "second");
    auto text = contents();
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_TRUE(text.ends_with(" [navigation] second\n")) << text;
}

TEST_F(DiagnosticsLogTest, AFileThatCannotBeOpenedIsNotReplaced) {
    fs::create_directories(log_);  // something that exists but is no writable file
    setDiagnosticLogDestination(log_);
    writeDiagnosticLog("session", "lost");
    EXPECT_TRUE(fs::is_directory(log_));
}

TEST_F(DiagnosticsLogTest, LinesFromManyThreadsNeverInterleave) {
    setDiagnosticLogDestination(log_);
    constexpr int kThreads = 8, kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                writeDiagnosticLog("t" + std::to_string(t),
                                   std::to_string(i) + ":" + std::string(static_cast<size_t>(100 + i * 20), 'a' + t));
        });
    }
    for (auto& th : threads) th.join();

    std::istringstream lines(contents());
    std::string line;
    std::set<std::string> seen;
    const std::regex format(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ \[t(\d)\] (\d+):([a-z]+))");
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, format)) << line.substr(0, 80);
        int t = std::stoi(m[1]), i = std::stoi(m[2]);
        EXPECT_EQ(m[3].str(), std::string(static_cast<size_t>(100 + i * 20), 'a' + t));
        seen.insert(m[1].str() + "/" + m[2].str());
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

TEST(RedactedURL, KeepsOnlySchemeAndHost) {
    struct Case {
        std::optional<std::string> url;
        const char* redacted;
    };
    for (const auto& c : std::initializer_list<Case>{
             {std::nullopt, "<none>"},
             {"https://user:secret@www.example.com:8443/private/path?q=secret#frag", "https://www.example.com"},
             {"http://example.com", "http://example.com"},
             {"http://[::1]:8080/x", "http://::1"},
             {"file:///Users/me/secret.txt", "file://<local>"},
             {"about:blank", "about://<local>"},
             {"data:text/html,<b>secret</b>", "data://<local>"},
             {"mailto:someone@example.com", "mailto://<local>"},
             {"zododezozod://search?q=secret", "zododezozod://search"},
             {"example.com/path", "?://<local>"},
             {"//cdn.example.com/lib.js", "?://cdn.example.com"},
             {"/relative/path?q=1", "?://<local>"},
             {"", "?://<local>"},
             {"http://", "http://<local>"},
             {"1http://example.com", "?://<local>"},
         })
        EXPECT_EQ(redactedURL(c.url), c.redacted) << c.url.value_or("(none)");
}

}  // namespace
}  // namespace quarn
