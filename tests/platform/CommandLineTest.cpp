// The command line in the form Windows gives through GetCommandLineA, built from
// argv: the executable's absolute path first, arguments in Shift-JIS, and
// quoting that lets the saver's own tokenizer take every argument back.
#include "platform/CommandLine.h"

#include "support/SjisText.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kShashinUtf8 = "\xE5\x86\x99\xE7\x9C\x9F";  // 写真
const std::string kShashinSjis = "\x8E\xCA\x90\x5E";
const std::string kHyoUtf8 = "\xE8\xA1\xA8";  // 表, trail byte 0x5C
const std::string kHyoSjis = "\x95\x5C";
const std::string kEmojiUtf8 = "\xF0\x9F\x98\x80";

std::string ExePath()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// Calls SetCommandLine with argv[0] set to something that is not the
// program's path, then the given arguments.
void SetArguments(const std::vector<std::string>& arguments)
{
    std::vector<std::string> storage{"./relative/argv0"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : storage) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    SetCommandLine(static_cast<int>(storage.size()), argv.data());
}

std::string Token(const std::string& line, int index)
{
    std::vector<char> buffer(line.size() + 1);
    return SjisGetToken(buffer.data(), line.c_str(), index);
}

struct ArgumentCase {
    std::vector<std::string> arguments;  // UTF-8, as main receives them
    std::string text;                    // the argument text, Shift-JIS
    std::vector<std::string> tokens;     // what SjisGetToken gives back
};

std::vector<ArgumentCase> ArgumentCases()
{
    return {
        {{}, "", {}},
        {{"/s"}, "/s", {"/s"}},
        {{"/p", "12345"}, "/p 12345", {"/p", "12345"}},
        {{"render", "two words", "out.png"}, "render \"two words\" out.png", {"render", "two words", "out.png"}},
        {{"-window-id", "0x1a00007"}, "-window-id 0x1a00007", {"-window-id", "0x1a00007"}},
        {{"/" + kShashinUtf8 + "/"}, "/" + kShashinSjis + "/", {"/" + kShashinSjis + "/"}},
        {{kShashinUtf8 + " " + kHyoUtf8, "/c"},
         "\"" + kShashinSjis + " " + kHyoSjis + "\" /c",
         {kShashinSjis + " " + kHyoSjis, "/c"}},
        {{" padded "}, "\" padded \"", {" padded "}},
        // Without a Shift-JIS form the bytes stay, so the token count holds.
        {{kEmojiUtf8, "/s"}, kEmojiUtf8 + " /s", {kEmojiUtf8, "/s"}},
    };
}

TEST(CommandLine, ProgramPathIsTheAbsoluteExecutable)
{
    const std::string exe = ExePath();
    ASSERT_FALSE(exe.empty());
    ASSERT_EQ(exe.find(' '), std::string::npos) << "the build folder holds a space";
    SetArguments({});
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(WholeCommandLine(), exe);
    EXPECT_EQ(ArgumentText(), "");
}

TEST(CommandLine, ArgumentsFollowTheProgramPathInShiftJis)
{
    const std::string exe = ExePath();
    for (const ArgumentCase& c : ArgumentCases()) {
        SCOPED_TRACE(c.text);
        SetArguments(c.arguments);
        EXPECT_EQ(ArgumentText(), c.text);
        EXPECT_EQ(WholeCommandLine(), c.arguments.empty() ? exe : exe + " " + c.text);
    }
}

// Start-up takes the program path as token 1 and the switches after it.
TEST(CommandLine, TokenizerGivesBackEachArgument)
{
    const std::string exe = ExePath();
    for (const ArgumentCase& c : ArgumentCases()) {
        SCOPED_TRACE(c.text);
        SetArguments(c.arguments);
        const std::string line = WholeCommandLine();
        EXPECT_EQ(Token(line, 1), exe);
        for (std::size_t i = 0; i < c.tokens.size(); ++i) {
            EXPECT_EQ(Token(line, static_cast<int>(i) + 2), c.tokens[i]) << "token " << i + 2;
        }
        EXPECT_EQ(Token(line, static_cast<int>(c.tokens.size()) + 2), "");
    }
}

TEST(CommandLine, JoinQuotesOnlyTokensWithASpace)
{
    struct Case {
        std::vector<std::string> tokens;
        std::string line;
    };
    const Case cases[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b"}, "a b"},
        {{"a b"}, "\"a b\""},
        {{"/usr/My Tools/glyph", "/s"}, "\"/usr/My Tools/glyph\" /s"},
        {{"x", "a b", "y"}, "x \"a b\" y"},
        {{"tab\there"}, "tab\there"},
        {{kHyoSjis, kShashinSjis}, kHyoSjis + " " + kShashinSjis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(JoinCommandLine(c.tokens.data(), static_cast<int>(c.tokens.size())), c.line);
    }
}

}  // namespace

namespace {

// What each standard stream of a process is, as /proc names it.
std::string Target(int fd)
{
    char buffer[256] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// A process started with some of its standard streams closed: the closed
// ones become /dev/null, the open ones stay, and the next file it opens is
// not taken for a stream.
TEST(StandardStreams, ClosedOnesBecomeDevNullAndNoFileIsTakenForOne)
{
    for (const int closed : {0b111, 0b100, 0b010, 0b001, 0b000}) {
        SCOPED_TRACE(closed);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            const int keep = 100;  // out of the way of 0 to 2
            dup2(report[1], keep);
            close(report[1]);
            for (int fd = 0; fd <= 2; ++fd) {
                if ((closed & (1 << fd)) != 0) {
                    close(fd);
                }
            }
            OpenStandardStreams();
            const int next = dup(keep);
            std::string answer;
            for (int fd = 0; fd <= 2; ++fd) {
                const std::string target = Target(fd);
                const bool wanted = (closed & (1 << fd)) != 0 ? target == "/dev/null" : !target.empty();
                answer += wanted ? '1' : '0';
            }
            answer += next > 2 ? '1' : '0';
            [[maybe_unused]] const ssize_t written = write(keep, answer.data(), answer.size());
            _exit(0);
        }
        close(report[1]);
        char answer[8] = {};
        const ssize_t n = read(report[0], answer, sizeof answer - 1);
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(n, 4);
        EXPECT_STREQ(answer, "1111");
    }
}

}  // namespace
