// The dialogs on Windows, through the system's own calls: MessageBoxA, dialog 101
// from the resource script run by DialogBoxParamA, SHBrowseForFolderA and
// ShellExecuteA. Texts are Shift-JIS: the A functions take them as they are
// on a code-page-932 system; on any other code page they are converted with
// code page 932 for the W functions.
#include "platform/Dialogs.h"

#include "platform/win32/WideText.h"

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

namespace {

constexpr int kDialogId = 101;
constexpr int kFolderField = 1005;
constexpr int kBrowseButton = 1002;
constexpr int kWebPageButton = 1000;
constexpr std::size_t kBrowseBytes = 256;

std::wstring Wide(const char* sjis)
{
    std::wstring wide;
    SjisToWide(sjis, wide);
    return wide;
}

std::wstring WideFromUtf8(const char* utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 1, L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), length);
    }
    wide.resize(wide.size() - 1);
    return wide;
}

void SetText(HWND window, const char* sjis)
{
    if (AnsiCodePageIsShiftJis()) {
        SetWindowTextA(window, sjis);
    } else {
        SetWindowTextW(window, Wide(sjis).c_str());
    }
}

// The control's text in Shift-JIS, at most capacity - 1 bytes; false when a
// character has no Shift-JIS form.
bool GetText(HWND window, std::string& sjis, std::size_t capacity)
{
    if (AnsiCodePageIsShiftJis()) {
        std::string bytes(capacity, '\0');
        GetWindowTextA(window, bytes.data(), static_cast<int>(capacity));
        sjis = bytes.c_str();
        return true;
    }
    std::wstring wide(capacity, L'\0');
    GetWindowTextW(window, wide.data(), static_cast<int>(capacity));
    return WideToSjis(wide.c_str(), sjis) && sjis.size() < capacity;
}

const ConfigurationDialogActions* activeActions = nullptr;

INT_PTR CALLBACK ConfigurationProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Moved to the centre of the screen.
        RECT rect {};
        GetWindowRect(dialog, &rect);
        const int w = rect.right - rect.left + 1;
        const int h = rect.bottom - rect.top + 1;
        MoveWindow(dialog, GetSystemMetrics(SM_CXSCREEN) / 2 - w / 2, GetSystemMetrics(SM_CYSCREEN) / 2 - h / 2, w,
                   h, FALSE);
        HWND field = GetDlgItem(dialog, kFolderField);
        SendMessageA(field, EM_LIMITTEXT, kFolderFieldBytes - 1, 0);
        SetText(field, activeActions->initialFolder.c_str());
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            std::string folder;
            if (!GetText(GetDlgItem(dialog, kFolderField), folder, kFolderFieldBytes)) {
                MessageBeep(MB_ICONWARNING);  // a name the settings file cannot hold: nothing is stored
                return TRUE;
            }
            activeActions->accept(folder.c_str());
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 1);
            return TRUE;
        case kWebPageButton:
            activeActions->openWebPage();
            return FALSE;
        case kBrowseButton: {
            std::string folder;
            GetText(GetDlgItem(dialog, kFolderField), folder, kFolderFieldBytes);
            if (activeActions->browse(folder)) {
                SetText(GetDlgItem(dialog, kFolderField), folder.c_str());
            }
            return FALSE;
        }
        default:
            return FALSE;
        }
    case WM_CLOSE:
        EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

bool StartToolkit()
{
    InitCommonControls();
    return true;
}

void ShowMessageBox(const char* text, const char* caption)
{
    if (AnsiCodePageIsShiftJis()) {
        MessageBoxA(nullptr, text, caption, MB_OK | MB_SETFOREGROUND);
    } else {
        MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), MB_OK | MB_SETFOREGROUND);
    }
}

void RunConfigurationDialog(const ConfigurationDialogActions& actions)
{
    activeActions = &actions;
    // The A dialog takes its texts through the ANSI code page: elsewhere
    // than on code page 932 the W dialog keeps them.
    if (AnsiCodePageIsShiftJis()) {
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kDialogId), nullptr, ConfigurationProcedure, 0);
    } else {
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialogId), nullptr, ConfigurationProcedure, 0);
    }
    activeActions = nullptr;
}

bool ChooseFolder(const char* title, std::string& folder, bool& cancelled)
{
    cancelled = false;
    wchar_t saved[MAX_PATH + 1];
    if (GetCurrentDirectoryW(MAX_PATH + 1, saved) == 0) {
        return false;
    }
    std::string chosen;
    LPITEMIDLIST items = nullptr;
    const std::wstring wideTitle = Wide(title);
    if (AnsiCodePageIsShiftJis()) {
        BROWSEINFOA request {};
        request.lpszTitle = title;
        request.ulFlags = BIF_RETURNONLYFSDIRS;
        items = SHBrowseForFolderA(&request);
        char path[kBrowseBytes] = {};
        if (items != nullptr && SHGetPathFromIDListA(items, path)) {
            chosen = path;
        }
    } else {
        BROWSEINFOW request {};
        request.lpszTitle = wideTitle.c_str();
        request.ulFlags = BIF_RETURNONLYFSDIRS;
        items = SHBrowseForFolderW(&request);
        wchar_t path[MAX_PATH] = {};
        if (items != nullptr && SHGetPathFromIDListW(items, path) && !WideToSjis(path, chosen)) {
            chosen.clear();  // a folder the settings file cannot name
        }
    }
    SetCurrentDirectoryW(saved);
    if (items == nullptr) {
        cancelled = true;
        return false;
    }
    IMalloc* allocator = nullptr;
    if (SHGetMalloc(&allocator) == S_OK) {
        allocator->Free(items);
        allocator->Release();
    }
    if (chosen.empty() || chosen.size() >= kBrowseBytes - 1) {
        return false;
    }
    folder = chosen;
    return true;
}

void OpenUri(const char* uri)
{
    ShellExecuteA(nullptr, "open", uri, nullptr, nullptr, SW_SHOWNORMAL);
}

bool AskInDialog(const char*, bool, char*, std::size_t)
{
    // The desktop's change dialog asks for itself (PwdChangePasswordA):
    // nothing on Windows prompts through the system.
    return false;
}

void ShowServiceMessage(const char* utf8Text, bool error)
{
    MessageBoxW(nullptr, WideFromUtf8(utf8Text).c_str(), L"Mosaira", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}
