// The mode switch: table order, the host window number, the unknown switch.
#include "shell/ModeSwitch.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseModeSwitch, TableOrderAndHostNumber)
{
    struct Case {
        const char* arguments;
        int mode;
        std::uint32_t host;
    };
    const Case cases[] = {
        {"", kModeConfigure, 0},
        {"/p 1234", kModePreview, 1234},
        {"/P1234", kModePreview, 1234},
        {"-p   77", kModePreview, 77},
        {"-s", kModeSaver, 0},
        {"/S", kModeSaver, 0},
        {"/s /c", kModeConfigure, 0},      // "/c" comes before "/s" in the table
        {"/a /s", kModeSaver, 0},          // "/s" comes before "/a"
        {"/c:1234", kModeConfigure, 0},    // the colon is not skipped
        {"-A", kModeChangePassword, 0},
        {"x/cy 5", kModeConfigure, 0},     // inside a word too; "y 5" is no number
        {"/p -5", kModePreview, static_cast<std::uint32_t>(-5)},
        {"/p +42", kModePreview, 42},
        {"/p 12 /p 99", kModePreview, 12},  // the first occurrence's number
        {"-c /p 5", kModeConfigure, 0},
    };
    for (const Case& c : cases) {
        ModeSwitch result;
        result.hostWindow = 999;
        ASSERT_TRUE(ParseModeSwitch(c.arguments, result)) << c.arguments;
        EXPECT_EQ(result.saverMode, c.mode) << c.arguments;
        EXPECT_EQ(result.hostWindow, c.host) << c.arguments;
    }
}

TEST(ParseModeSwitch, NoKnownSwitch)
{
    for (const char* arguments : {"/x", "--window", "s", "c p", "/ s", "-root"}) {
        ModeSwitch result;
        EXPECT_FALSE(ParseModeSwitch(arguments, result)) << arguments;
    }
}

}  // namespace
