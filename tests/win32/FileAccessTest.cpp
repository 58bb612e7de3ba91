// Opening files on Windows: Shift-JIS paths reach files whose names the file
// system stores in UTF-16, the reader's handle shares nothing, and devices
// are never read as photos.
#include "Fixtures.h"

#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"
#include "platform/win32/WideText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <windows.h>

namespace {

// Writes a file under a UTF-16 name, as Explorer would.
void WriteWide(const std::wstring& path, const Bytes& content)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    EXPECT_EQ(written, content.size());
    CloseHandle(file);
}

std::wstring Widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// Each run names the code page it means to test (MOSAIRA_CODE_PAGE): the A
// functions are taken on 932 only, so a run that silently got another code
// page would test the other path twice.
TEST(CodePage, IsTheOneTheRunAsksFor)
{
    const char* wanted = std::getenv("MOSAIRA_CODE_PAGE");
    if (wanted == nullptr) {
        GTEST_SKIP() << "run without MOSAIRA_CODE_PAGE";
    }
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(wanted)));
    EXPECT_EQ(AnsiCodePageIsShiftJis(), std::atoi(wanted) == 932);
}

class WindowsFiles : public testing::Test {
protected:
    int Load(const std::string& path)
    {
        photo_.Create(3, 3, 24);
        const int before = OpenDescriptorCount();
        const int result = LoadImageFile(path.c_str(), photo_);
        EXPECT_EQ(OpenDescriptorCount(), before) << "a handle stayed open";
        return result;
    }

    TempFolder dir_;
    ColorImage photo_;
};

TEST_F(WindowsFiles, ShiftJisPathsOpenTheirUtf16Files)
{
    BmpLayout bmp;
    bmp.rows = {9, 8, 7, 0};
    // 写真 (Shift-JIS 0x8E 0xCA 0x90 0x5E) and 表 (0x95 0x5C: its trail
    // byte is the backslash) in a folder named ソ (0x83 0x5C).
    const std::wstring folder = Widen(dir_.Path()) + L"\\\x30BD";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    WriteWide(folder + L"\\\x5199\x771F.jpg", EncodeJpeg(Quadrants(16, 16), {}));
    WriteWide(folder + L"\\\x8868.bmp", MakeBmp(bmp));
    const std::string sjisFolder = dir_.Path() + "\\\x83\x5C";
    EXPECT_EQ(Load(sjisFolder + "\\\x8E\xCA\x90\x5E.jpg"), 1);
    EXPECT_EQ(photo_.Width(), 16);
    EXPECT_EQ(Load(sjisFolder + "\\\x95\x5C.bmp"), 1);
    EXPECT_EQ(photo_.Width(), 1);
    // Forward slashes are separators too.
    EXPECT_EQ(Load(dir_.Path() + "/\x83\x5C/\x95\x5C.bmp"), 1);
    EXPECT_EQ(Load(sjisFolder + "\\missing.bmp"), 0);
    EXPECT_EQ(photo_.Storage(), nullptr);
}

TEST_F(WindowsFiles, FileHeldByAnotherHandleDoesNotOpen)
{
    BmpLayout bmp;
    bmp.rows = {9, 8, 7, 0};
    const std::string path = dir_.Write("held.bmp", MakeBmp(bmp));
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Load(path), 0);
    CloseHandle(other);
    EXPECT_EQ(Load(path), 1);
}

TEST_F(WindowsFiles, NobodyOpensTheFileWhileItIsRead)
{
    const std::string path = dir_.Write("read.bmp", Bytes(64, 0));
    std::FILE* stream = OpenFileForReading(path.c_str());
    ASSERT_NE(stream, nullptr);
    for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
        HANDLE other = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE) << access;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << access;
        if (other != INVALID_HANDLE_VALUE) {
            CloseHandle(other);
        }
    }
    EXPECT_EQ(OpenFileForReading(path.c_str()), nullptr);
    // The stream reads the file's bytes, in binary: no text-mode translation.
    char bytes[65];
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, stream), 64u);
    std::fclose(stream);
    stream = OpenFileForReading(path.c_str());
    EXPECT_NE(stream, nullptr);
    if (stream != nullptr) {
        std::fclose(stream);
    }
}

TEST_F(WindowsFiles, DevicesAndFoldersAreNoPhotos)
{
    for (const std::string& path : {std::string("NUL"), std::string("\\\\.\\NUL"), std::string("CONIN$"),
                                    dir_.Path(), dir_.Path() + "\\"}) {
        SCOPED_TRACE(path);
        std::FILE* stream = OpenFileForReading(path.c_str());
        EXPECT_EQ(stream, nullptr);
        if (stream != nullptr) {
            std::fclose(stream);
        }
    }
    EXPECT_EQ(Load("NUL.bmp"), 0);
}

}  // namespace
