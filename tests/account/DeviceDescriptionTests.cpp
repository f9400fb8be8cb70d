/*
 * Checks how DeviceDescription::current fills in a device's name and model from sources the tests
 * supply: two reader callbacks for the name and a file path for the model. The name falls through
 * from pretty name to host name to "Computer", while the model falls back to nothing.
 */
#include "account/DeviceDescription.hpp"

#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace quarn;
using quarn::test::ScratchFolder;

namespace {

using Reader = std::function<std::optional<std::string>()>;

// The reader holds its own copy of the text, so it outlives this call. Passing nullopt imitates a
// source that cannot be read.
Reader answering(std::optional<std::string> text) {
    return [text] { return text; };
}

TEST(DeviceDescription, NameFromTheFirstSourceThatHasOne) {
    struct Case {
        const char* name;
        Reader pretty;
        Reader host;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"pretty name", answering("Kim’s Laptop"), answering("kim-laptop"), "Kim’s Laptop"},
        {"no pretty name", answering(std::nullopt), answering("kim-laptop"), "kim-laptop"},
        {"blank pretty name", answering("  \n"), answering("kim-laptop"), "kim-laptop"},
        {"no reader at all", nullptr, nullptr, "Computer"},
        {"nothing readable", answering(std::nullopt), answering(""), "Computer"},
    };
    ScratchFolder folder{"device-description"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model path names a file that is never created, which must not disturb the other
        // fields.
        const auto device = DeviceDescription::current({c.pretty, c.host, folder / "missing", "2.0"});
        EXPECT_EQ(device.name, c.expected);
        EXPECT_EQ(device.platform, "linux");
        EXPECT_EQ(device.appVersion, "2.0");
    }
}

TEST(DeviceDescription, ModelFromTheFirmwaresProductName) {
    ScratchFolder folder{"device-model"};
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
        std::string model;
    };
    // The byte FF cannot occur in UTF-8, so it comes back as EF BF BD, the encoding of U+FFFD. The
    // trailing newline is dropped.
    const std::vector<Case> cases = {
        {"product name", "ThinkPad X1 Carbon Gen 11\n", "ThinkPad X1 Carbon Gen 11"},
        {"missing file", std::nullopt, ""},
        {"empty file", "", ""},
        {"invalid bytes", std::string("Box\xff\n"), "Box\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / (std::string(c.name) + ".txt");
        // The temporary stream closes at the end of this statement, so the content is on file
        // before current() reads it.
        if (c.content) std::ofstream(file, std::ios::binary) << *c.content;
        const auto device = DeviceDescription::current({answering("Desk"), nullptr, file, ""});
        EXPECT_EQ(device.model, c.model);
    }
}


}  // namespace
