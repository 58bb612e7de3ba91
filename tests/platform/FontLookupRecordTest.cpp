// The remembered font lookup: a second run finds the face's file without
// loading fontconfig, and every change that could alter fontconfig's answer
// (its configuration files, an include that did not exist, a font folder,
// the environment, the font file itself) makes it ask fontconfig again and
// take the new answer. A damaged record is never used. Each test runs on a
// configuration of its own in a temporary folder, with links to IPAGothic.
#include "platform/FontRasterizer.h"

#include "FileContent.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kGothic[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
const char kIpaGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Writes the file, making the folders it needs first.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    WriteText(path.string(), text);
}

class FontLookupRecord : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kIpaGothic) || !fs::exists(kDejaVu)) {
            GTEST_SKIP() << "IPAGothic or DejaVu Sans is not installed";
        }
        environment_.Set("FONTCONFIG_FILE", (root_ / "fonts.conf").string());
        environment_.Set("XDG_CACHE_HOME", (root_ / "cache").string());
        environment_.Set("HOME", (root_ / "home").string());
        environment_.Unset("XDG_CONFIG_HOME");
        environment_.Unset("FC_LANG");
        // The folders the first lookup creates, made beforehand: the
        // configuration's own folder is part of what the answer depends on.
        for (const char* folder : {"home", "cache/mosaira", "fccache"}) {
            fs::create_directories(root_ / folder);
        }
        for (const char* folder : {"A", "B", "C"}) {
            fs::create_directories(root_ / folder);
        }
        fs::create_symlink(kIpaGothic, root_ / "A" / "a.ttf");
        fs::create_symlink(kIpaGothic, root_ / "B" / "b.ttf");
        fs::create_symlink(kIpaGothic, root_ / "C" / "c.ttf");
        WriteConfig("A");
        ClearFontCaches();
    }

    void TearDown() override
    {
        ClearFontCaches();
    }

    // The configuration: one font folder, a folder of extra files and the
    // user's own file, both included only when present.
    void WriteConfig(const std::string& folder)
    {
        WriteFile(root_ / "fonts.conf",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                  "  <dir>" + (root_ / folder).string() + "</dir>\n"
                  "  <cachedir>" + (root_ / "fccache").string() + "</cachedir>\n"
                  "  <include ignore_missing=\"yes\">" + (root_ / "conf.d").string() + "</include>\n"
                  "  <include ignore_missing=\"yes\" prefix=\"xdg\">fontconfig/fonts.conf</include>\n"
                  "</fontconfig>\n");
    }

    // The face's file as a fresh process would find it, and whether
    // fontconfig had to be loaded for it.
    std::string Lookup(bool& loaded)
    {
        ClearFontCaches();
        const int before = FontconfigLoadCount();
        std::string file;
        EXPECT_TRUE(ResolveFontFace(kGothic, file));
        loaded = FontconfigLoadCount() != before;
        return file;
    }

    fs::path RecordFile() const
    {
        for (const auto& entry : fs::directory_iterator(root_ / "cache" / "mosaira")) {
            if (entry.path().filename().string().rfind("font-lookup-", 0) == 0) {
                return entry.path();
            }
        }
        return fs::path();
    }

    const TempFolder folder_ {"fontlookup"};
    const fs::path root_ = folder_.Path();
    ScopedEnvironment environment_;
};

TEST_F(FontLookupRecord, ASecondRunFindsTheFileWithoutFontconfig)
{
    bool loaded = false;
    EXPECT_EQ(Lookup(loaded), (root_ / "A" / "a.ttf").string());
    EXPECT_TRUE(loaded);
    ASSERT_FALSE(RecordFile().empty());
    EXPECT_EQ(Lookup(loaded), (root_ / "A" / "a.ttf").string());
    EXPECT_FALSE(loaded);
}

TEST_F(FontLookupRecord, AnyChangeThatCouldAlterTheAnswerAsksFontconfigAgain)
{
    struct Change {
        const char* what;
        std::function<void()> make;
        std::string expected;
    };
    const Change changes[] = {
        {"the configuration names another font folder", [&] { WriteConfig("B"); }, (root_ / "B" / "b.ttf").string()},
        {"the user's own file appears where nothing was",
         [&] {
             WriteFile(root_ / "home" / ".config" / "fontconfig" / "fonts.conf",
                       "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + (root_ / "C").string() +
                           "</dir>\n  <selectfont><rejectfont><glob>" + (root_ / "B").string() +
                           "/*</glob></rejectfont></selectfont>\n</fontconfig>\n");
         },
         (root_ / "C" / "c.ttf").string()},
        {"a file is added to an included folder that did not exist",
         [&] {
             WriteFile(root_ / "conf.d" / "10-none.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n</fontconfig>\n");
         },
         (root_ / "C" / "c.ttf").string()},
        {"an included file changes",
         [&] {
             WriteFile(root_ / "conf.d" / "10-none.conf",
                       "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + (root_ / "A").string() +
                           "</dir>\n  <selectfont><rejectfont><glob>" + (root_ / "C").string() +
                           "/*</glob></rejectfont></selectfont>\n</fontconfig>\n");
         },
         (root_ / "A" / "a.ttf").string()},
        {"the language fontconfig adds changes", [&] { setenv("FC_LANG", "ja", 1); }, (root_ / "A" / "a.ttf").string()},
        {"a font is added to a font folder", [&] { fs::create_symlink(kDejaVu, root_ / "A" / "d.ttf"); },
         (root_ / "A" / "a.ttf").string()},
        {"the font file is replaced",
         [&] {
             fs::remove(root_ / "A" / "a.ttf");
             fs::create_symlink(kIpaGothic, root_ / "A" / "a.ttf");
         },
         (root_ / "A" / "a.ttf").string()},
    };
    bool loaded = false;
    Lookup(loaded);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        const std::string file = Lookup(loaded);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(file, change.expected);
        // The new answer is remembered in its turn.
        EXPECT_EQ(Lookup(loaded), file);
        EXPECT_FALSE(loaded);
    }
}

TEST_F(FontLookupRecord, ADamagedRecordIsNeverUsed)
{
    bool loaded = false;
    const std::string right = Lookup(loaded);
    const fs::path record = RecordFile();
    ASSERT_FALSE(record.empty());
    const std::string whole = ReadText(record.string());
    const std::string wrongFile = [&] {
        // The same record naming another file, with a state that no longer
        // holds: a font file that is gone.
        std::string text = whole;
        const std::size_t at = text.find("path ");
        return text.substr(0, at) + "path 2f6e6f2f737563682f666f6e74 1:2:3:4:5.6:7.8\n" + text.substr(at);
    }();
    // The file line naming another file (a folder among the recorded
    // ones, and a file that is not recorded at all), with every state intact.
    const auto naming = [&](const std::string& other) {
        std::string text = whole;
        const std::size_t at = text.find("\nfile ") + 6;
        std::string hex;
        for (const unsigned char c : other) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return text.substr(0, at) + hex + text.substr(text.find('\n', at));
    };
    const std::string damaged[] = {
        naming((root_ / "A").string()),
        naming((root_ / "B" / "b.ttf").string()),
        whole.substr(0, whole.size() / 2),   // cut short
        whole.substr(0, whole.size() - 4),   // the end line missing
        "garbage\n",
        std::string(whole).replace(0, 6, "MOSAIR"),  // another layout
        wrongFile,
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.substr(0, 40));
        WriteFile(record, text);
        EXPECT_EQ(Lookup(loaded), right);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(ReadText(record.string()), whole);
    }
    // A link in the record's place is not followed.
    fs::remove(record);
    WriteFile(root_ / "cache" / "elsewhere", whole);
    fs::create_symlink(root_ / "cache" / "elsewhere", record);
    EXPECT_EQ(Lookup(loaded), right);
    EXPECT_TRUE(loaded);
}

}  // namespace
