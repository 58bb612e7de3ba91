// The shared fixtures themselves: a scoped environment puts every variable
// back as it was, set or absent, and a temporary folder goes with all that is
// in it, a folder without write permission too.
#include "FileContent.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exercises the fixtures by letting their scopes end and then looking at what is left. The
// environment test runs a table of change sequences on one variable, reading it back through Value
// after each change and after the scope. The folder test writes and reads files through the
// FileContent functions, then checks from outside the scope that the folder is gone.
const char kName[] = "MOSAIRA_FIXTURE_TEST_VARIABLE";

std::optional<std::string> Value()
{
    const char* value = std::getenv(kName);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ScopedEnvironment, PutsTheValueBeforeTheFirstChangeBack)
{
    struct Case {
        const char* why;
        std::optional<std::string> before;
        std::vector<std::optional<std::string>> changes;  // nothing: removed
    };
    const Case cases[] = {
        {"set, was absent", std::nullopt, {"a"}},
        {"set twice, was absent", std::nullopt, {"a", "b"}},
        {"removed, was set", "old", {std::nullopt}},
        {"changed then removed, was set", "old", {"new", std::nullopt}},
        {"removed then set, was set", "old", {std::nullopt, "new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScopedEnvironment outer;
        // Gives the case its starting value; outer also undoes it at the end of the pass, so no
        // case inherits from the one before.
        outer.Set(kName, c.before);
        {
            ScopedEnvironment environment;
            for (const std::optional<std::string>& change : c.changes) {
                environment.Set(kName, change);
                EXPECT_EQ(Value(), change);
            }
        }
        EXPECT_EQ(Value(), c.before);
    }
    // Holds only if the variable was absent before the test began, since that is the state each
    // outer goes back to.
    EXPECT_EQ(Value(), std::nullopt);
}

TEST(TempFolder, IsNewAndEmptyAndGoesWithEverythingInIt)
{
    // Outlives the folder object, so the path can still be checked after the destructor has run.
    std::string path;
    {
        const TempFolder folder("fixtures");
        path = folder.Path();
        ASSERT_TRUE(fs::is_directory(path));
        EXPECT_TRUE(fs::is_empty(path));
        EXPECT_NE(fs::path(path).filename().string().find("mosaira-fixtures-"), std::string::npos);

        EXPECT_EQ(folder.Write("a.txt", std::string("text\r\n")), folder.File("a.txt"));
        EXPECT_EQ(ReadIfPresent(folder.File("a.txt")), std::string("text\r\n"));
        // Values that text handling could alter or stop at: a zero byte, the highest byte, a line
        // feed and a carriage return.
        const std::vector<std::uint8_t> bytes = {0, 255, 10, 13};
        folder.Write("b.bin", bytes);
        EXPECT_EQ(ReadBytes(folder.File("b.bin")), bytes);
        EXPECT_EQ(ReadIfPresent(folder.File("missing")), std::nullopt);
        EXPECT_EQ(ReadText(folder.File("missing")), "");
        EXPECT_THROW(WriteText(folder.File("no-folder/c.txt"), "x"), std::runtime_error);

        // A test may leave a folder it took the write permission from.
        fs::create_directories(folder.File("locked/inner"));
        WriteText(folder.File("locked/inner/file"), "x");
        // Without write permission the entries of locked cannot be removed by an ordinary user, so
        // the destructor must give it back before deleting.
        fs::permissions(folder.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);

        // Same purpose while the first folder still exists, so the two names must differ.
        const TempFolder other("fixtures");
        EXPECT_NE(other.Path(), path);
    }
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
