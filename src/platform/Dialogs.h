// The dialogs the system shows outside the running saver: the message box,
// the configuration dialog with its folder browser, and the prompts of a
// password change. Every text crosses as Shift-JIS. Each platform's backend
// implements them (gtk/ on Linux, which converts to GTK's UTF-8).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Starts GTK on the display; false when there is none.
bool StartToolkit();

// A message box with an OK button, the text and the caption.
void ShowMessageBox(const char* text, const char* caption);

// What the configuration dialog's buttons do; the dialog itself only shows
// and edits the folder text.
struct ConfigurationDialogActions {
    std::string initialFolder;                           // Shift-JIS
    std::function<void(const char* folder)> accept;     // OK (or Enter), with the field's text
    std::function<void()> openWebPage;                   // "最新情報"
    // "参照": given the field's folder to start from, the chosen folder
    // ready for the field, or false when none.
    std::function<bool(std::string& folder)> browse;
};
inline constexpr std::size_t kFolderFieldBytes = 260;

// Runs the dialog until OK, Cancel, Esc or the close box. The field holds
// at most kFolderFieldBytes - 1 bytes of Shift-JIS: longer input is refused.
void RunConfigurationDialog(const ConfigurationDialogActions& actions);

// The GTK folder chooser, local folders only, with the given title, opened
// on folder when it names one (else the home folder); the current directory
// is restored afterwards. The chosen folder in Shift-JIS replaces folder.
bool ChooseFolder(const char* title, std::string& folder, bool& cancelled);

// Opens a URI with the desktop's handler; failures are not reported.
void OpenUri(const char* uri);

// One prompt of a password change: the text, whether the answer may show.
// The answer goes into answer (capacity bytes); false when cancelled.
bool AskInDialog(const char* utf8Prompt, bool echo, char* answer, std::size_t capacity);
// A password change's message (UTF-8), as a message box.
void ShowServiceMessage(const char* utf8Text, bool error);
