// The desktop's side of the preview, for the tests under Wine: a host window
// of 152 x 112 pixels, as a settings page holds, with "mosaira.scr /p HWND"
// started inside it. After the given time it looks for the preview (a child
// of the class "MOSAIRA.gwp" of its own size), reads its own pixels back,
// destroys itself and waits for the saver to end. Prints "child WxH" (or
// "no child"), "glyph-pixels N", then "ended" or "still running"; exits 0
// when the child was there and ended with the host. (Wine 8 gives a child
// window of another process no X drawable, so there its drawing cannot be
// seen and the count is 0; on Windows it shows through.)
// With "close", the preview is sent WM_CLOSE instead, as the desktop closes
// it, and must end at once while the host stays.
//   preview_host.exe PATH-OF-mosaira.scr MILLISECONDS [close]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = 152;
constexpr int kHeight = 112;

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

void Pump(DWORD milliseconds)
{
    const DWORD end = GetTickCount() + milliseconds;
    while (GetTickCount() < end) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(10);
    }
}

// Pixels of the window in the glyph colour: red 20, blue 20, green above.
int GlyphPixels(HWND window)
{
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY);
    GdiFlush();
    int count = 0;
    const auto* p = static_cast<const unsigned char*>(bits);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        if (p[4 * i] == 20 && p[4 * i + 2] == 20 && p[4 * i + 1] > 20) {
            ++count;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool closeIt = argc == 4 && std::string(argv[3]) == "close";
    if (argc != 3 && !closeIt) {
        std::fputs("usage: preview_host PATH-OF-mosaira.scr MILLISECONDS [close]\n", stderr);
        return 2;
    }
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = HostProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = "PreviewHost";
    RegisterClassA(&windowClass);
    HWND host = CreateWindowExA(0, "PreviewHost", "Preview host", WS_POPUP | WS_VISIBLE, 40, 40, kWidth, kHeight,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
    if (host == nullptr) {
        std::fputs("preview_host: no window\n", stderr);
        return 1;
    }
    std::string command = std::string("\"") + argv[1] + "\" /p " +
                          std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(host)));
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "preview_host: cannot start %s\n", command.c_str());
        return 1;
    }
    Pump(static_cast<DWORD>(std::atoi(argv[2])));
    HWND child = FindWindowExA(host, nullptr, "MOSAIRA.gwp", nullptr);
    RECT rect {};
    const bool fills = child != nullptr && GetClientRect(child, &rect) && rect.right == kWidth && rect.bottom == kHeight;
    if (child != nullptr) {
        std::printf("child %ldx%ld\n", rect.right, rect.bottom);
    } else {
        std::puts("no child");
    }
    const int glyphs = GlyphPixels(host);
    std::printf("glyph-pixels %d\n", glyphs);
    if (closeIt && child != nullptr) {
        PostMessageA(child, WM_CLOSE, 0, 0);
    } else {
        DestroyWindow(host);
    }
    // The preview ends with its host, or on WM_CLOSE at once.
    // Messages are served meanwhile: the child's end sends some to the host.
    bool ended = false;
    const DWORD deadline = GetTickCount() + 5000;
    while (!ended && GetTickCount() < deadline) {
        ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        Pump(20);
    }
    std::puts(ended ? "ended" : "still running");
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::fflush(stdout);
    return fills && ended ? 0 : 1;
}
