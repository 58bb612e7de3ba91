// The glyph masks kept on disk: a start-up after the first reads them back
// bit for bit as freshly stamped ones, and a cache file that is stale, cut
// short, padded, tampered with, oversized, a link or a folder is refused and
// replaced by a good one, never trusted.
#include "rain/GlyphAtlasCache.h"

#include "rain/GlyphAtlas.h"

#include "FileContent.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// XDG_CACHE_HOME pointed at a fresh folder for the test's length.
class CacheHome {
public:
    CacheHome()
    {
        environment_.Set("XDG_CACHE_HOME", folder_.Path());
        environment_.Unset("MOSAIRA_ATLAS_CACHE");
    }
    std::string File() const { return folder_.Path() + "/mosaira/glyph-atlas"; }
    const std::string& Path() const { return folder_.Path(); }

private:
    TempFolder folder_ {"atlas"};
    ScopedEnvironment environment_;
};

std::uint32_t Fnv1a(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

// Sets the trailing checksum to match the bytes before it, so that a case
// shows the structural check, not the checksum, refusing it.
void Reseal(Bytes& bytes)
{
    const std::uint32_t sum = Fnv1a(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) {
        bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    }
}

void ExpectSameMasks(const GlyphAtlas& a, const GlyphAtlas& b)
{
    ASSERT_EQ(a.count, b.count);
    ASSERT_EQ(std::memcmp(a.codes, b.codes, sizeof a.codes), 0);
    for (int i = 0; i < kGlyphSlots; ++i) {
        ASSERT_EQ(a.masks[i].PlaneWidth(), b.masks[i].PlaneWidth()) << i;
        ASSERT_EQ(a.masks[i].PlaneHeight(), b.masks[i].PlaneHeight()) << i;
        ASSERT_EQ(a.masks[i].PlaneStride(), b.masks[i].PlaneStride()) << i;
        ASSERT_EQ(a.masks[i].Storage() == nullptr, b.masks[i].Storage() == nullptr) << i;
        if (a.masks[i].Storage() != nullptr) {
            ASSERT_EQ(std::memcmp(a.masks[i].Storage(), b.masks[i].Storage(),
                                  static_cast<std::size_t>(a.masks[i].PlaneStride()) * a.masks[i].PlaneHeight()),
                      0)
                << "mask " << i;
        }
    }
}

const GlyphAtlas& Stamped()
{
    static auto atlas = [] {
        auto built = std::make_unique<GlyphAtlas>();
        StampGlyphAtlas(*built);
        return built;
    }();
    return *atlas;
}

TEST(GlyphAtlasCache, TheSecondStartReadsTheMasksBitForBit)
{
    CacheHome home;
    ASSERT_FALSE(GlyphAtlasCacheKey().empty()) << "the Gothic face resolves to no file";
    auto first = std::make_unique<GlyphAtlas>();
    EXPECT_EQ(BuildGlyphAtlas(*first), AtlasOrigin::Built);
    ExpectSameMasks(*first, Stamped());
    struct stat status {};
    ASSERT_EQ(stat(home.File().c_str(), &status), 0) << "the cache was written";
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0077, 0u) << "the file is the user's alone";
    ASSERT_EQ(stat((home.Path() + "/mosaira").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    auto second = std::make_unique<GlyphAtlas>();
    EXPECT_EQ(BuildGlyphAtlas(*second), AtlasOrigin::Cached);
    ExpectSameMasks(*second, Stamped());
    // No temporary file (the name and a suffix) is left beside it, nor
    // beside the remembered font lookup.
    int atlases = 0;
    for (const auto& entry : fs::directory_iterator(home.Path() + "/mosaira")) {
        const std::string name = entry.path().filename().string();
        atlases += name == "glyph-atlas" ? 1 : 0;
        EXPECT_EQ(name.find('.'), std::string::npos) << name;
    }
    EXPECT_EQ(atlases, 1);
}

TEST(GlyphAtlasCache, EveryDamagedOrStaleFileIsRefusedAndReplaced)
{
    const std::string key = GlyphAtlasCacheKey();
    ASSERT_FALSE(key.empty());
    const Bytes good = EncodeGlyphAtlas(Stamped(), key);
    ASSERT_FALSE(good.empty());
    const std::size_t keyAt = 12;                        // magic, key length
    const std::size_t countAt = keyAt + key.size();      // glyph count
    const std::size_t masksAt = countAt + 4 + 104 + 12;  // codes, geometry
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"cut short", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"one byte short", [](Bytes& b) { b.pop_back(); }},
        {"a byte more", [](Bytes& b) { b.push_back(0); Reseal(b); }},
        {"other magic", [](Bytes& b) { b[7] = '2'; Reseal(b); }},
        {"a mask bit flipped", [masksAt](Bytes& b) { b[masksAt + 40] ^= 0x10; }},
        {"stale font (another mtime)",
         [keyAt, key](Bytes& b) {
             const std::size_t at = key.find("mtime ") + 6;
             b[keyAt + at] = b[keyAt + at] == '1' ? '2' : '1';
             Reseal(b);
         }},
        {"key length beyond the file",
         [](Bytes& b) {
             b[8] = 0xFF;
             b[9] = 0xFF;
             Reseal(b);
         }},
        {"other glyph count", [countAt](Bytes& b) { b[countAt] = 103; Reseal(b); }},
        {"a code changed", [countAt](Bytes& b) { b[countAt + 4 + 50] ^= 1; Reseal(b); }},
        {"wider masks", [masksAt](Bytes& b) { b[masksAt - 12] = 13; Reseal(b); }},
        {"a bit beyond the mask's width", [masksAt](Bytes& b) { b[masksAt + 1] |= 0x01; Reseal(b); }},
        {"oversized", [](Bytes& b) { b.resize(200000, 0x55); Reseal(b); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        c.damage(bad);
        auto decoded = std::make_unique<GlyphAtlas>();
        decoded->count = 7;
        EXPECT_FALSE(DecodeGlyphAtlas(bad, key, *decoded));
        EXPECT_EQ(decoded->count, 7) << "a refused file leaves the atlas alone";

        // Through the start-up: refused, rebuilt, and the file made good.
        CacheHome home;
        fs::create_directories(home.Path() + "/mosaira");
        WriteBytes(home.File(), bad);
        auto atlas = std::make_unique<GlyphAtlas>();
        EXPECT_EQ(BuildGlyphAtlas(*atlas), AtlasOrigin::Built);
        ExpectSameMasks(*atlas, Stamped());
        EXPECT_EQ(ReadBytes(home.File()), good);
    }
    // The undamaged bytes decode to the stamped masks.
    auto decoded = std::make_unique<GlyphAtlas>();
    ASSERT_TRUE(DecodeGlyphAtlas(good, key, *decoded));
    ExpectSameMasks(*decoded, Stamped());
}

TEST(GlyphAtlasCache, LinksFoldersAndUnwritablePlacesAreNeverUsed)
{
    const std::string key = GlyphAtlasCacheKey();
    ASSERT_FALSE(key.empty());
    {
        // A link to a good cache file elsewhere is not followed.
        CacheHome home;
        fs::create_directories(home.Path() + "/mosaira");
        const std::string elsewhere = home.Path() + "/elsewhere";
        WriteBytes(elsewhere, EncodeGlyphAtlas(Stamped(), key));
        fs::create_symlink(elsewhere, home.File());
        auto atlas = std::make_unique<GlyphAtlas>();
        EXPECT_FALSE(LoadGlyphAtlasCache(home.File(), key, *atlas));
        EXPECT_EQ(BuildGlyphAtlas(*atlas), AtlasOrigin::Built);
        ExpectSameMasks(*atlas, Stamped());
        EXPECT_FALSE(fs::is_symlink(home.File())) << "the link was replaced by a file of its own";
    }
    {
        // A folder where the file should be.
        CacheHome home;
        fs::create_directories(home.File());
        auto atlas = std::make_unique<GlyphAtlas>();
        EXPECT_EQ(BuildGlyphAtlas(*atlas), AtlasOrigin::Built);
        ExpectSameMasks(*atlas, Stamped());
    }
    if (geteuid() != 0) {
        // A cache folder that cannot be written: built every time.
        CacheHome home;
        fs::create_directories(home.Path() + "/mosaira");
        fs::permissions(home.Path() + "/mosaira", fs::perms::owner_read | fs::perms::owner_exec);
        auto atlas = std::make_unique<GlyphAtlas>();
        EXPECT_EQ(BuildGlyphAtlas(*atlas), AtlasOrigin::Built);
        EXPECT_EQ(BuildGlyphAtlas(*atlas), AtlasOrigin::Built);
    }
    {
        // Switched off, nothing is read or written.
        CacheHome home;
        setenv("MOSAIRA_ATLAS_CACHE", "0", 1);
        auto atlas = std::make_unique<GlyphAtlas>();
        EXPECT_EQ(BuildGlyphAtlas(*atlas), AtlasOrigin::Built);
        EXPECT_EQ(BuildGlyphAtlas(*atlas), AtlasOrigin::Built);
        EXPECT_FALSE(fs::exists(home.File()));
        unsetenv("MOSAIRA_ATLAS_CACHE");
    }
}

}  // namespace
