// The program's name and version as --version, --help and the manual page
// give them: all three carry the project's version (MOSAIRA_PROJECT_VERSION,
// the number in the top-level CMakeLists.txt) and nothing else.
#include "FileContent.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kVersion = MOSAIRA_PROJECT_VERSION;

TEST(Version, VersionOptionPrintsTheNameAndTheProjectVersion)
{
    struct Case {
        const char* why;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"alone", {"--version"}},
        {"after run options", {"--fit", "--tick", "16", "--version"}},
        {"before run options", {"--version", "--recursive"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome run = RunMosaira(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "mosaira " + kVersion + "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(Version, HelpNamesTheVersionAndTheVersionOption)
{
    const Outcome run = RunMosaira({"--help"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Mosaira " + kVersion + ": ", 0), 0u) << lines[0];
    EXPECT_NE(run.out.find("--version"), std::string::npos);
}

// The manual page the build generates and installs: its header line names
// this version, and no placeholder is left in it.
TEST(Version, ManualPageHeaderCarriesTheVersion)
{
    const std::string page = ReadText(MOSAIRA_MAN_PAGE);
    ASSERT_FALSE(page.empty()) << MOSAIRA_MAN_PAGE;
    const std::vector<std::string> lines = Lines(page);
    EXPECT_EQ(lines[0], ".TH MOSAIRA 6 \"2026\" \"Mosaira " + kVersion + "\" \"Screen savers\"");
    EXPECT_EQ(page.find('@'), std::string::npos);
    EXPECT_NE(page.find("mosaira " + kVersion), std::string::npos);
}

}  // namespace
