// The dialog's actions over the settings file.
#include "settings/ConfigurationDialog.h"

#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"
#include "settings/SettingsFile.h"
#include "support/SjisText.h"

#include <cstring>

#ifndef MOSAIRA_WEB_PAGE
// Used only when the build defines no page of its own.
#define MOSAIRA_WEB_PAGE "file:///usr/local/share/doc/mosaira/README.md"
#endif

namespace {

// "画像ファイル格納フォルダ"
constexpr char kBrowserTitle[] = "\x89\xE6\x91\x9C\x83\x74\x83\x40\x83\x43\x83\x8B\x8A\x69\x94\x5B\x83\x74\x83\x48"
                                 "\x83\x8B\x83\x5F";

}  // namespace

void AppendFolderSeparator(std::string& folder)
{
    const char* last = SjisLastChar(folder.c_str());
    // A lead byte with nothing after it counts as one byte. For a folder ending in 0x83 0x5C the
    // last character is two bytes long, so its backslash-valued trail byte does not pass and a
    // separator is added.
    const bool oneByte = !SjisIsLeadByte(static_cast<unsigned char>(*last)) || last[1] == '\0';
    const char separator = FolderSeparator();
    // An empty folder fails the size test and becomes the separator alone.
    if (!(folder.size() > 0 && oneByte && *last == separator && last[1] == '\0')) {
        folder += separator;
    }
}

std::string InitialFolderText()
{
    char folder[kFolderBytes];
    // Fills the buffer in every case, with the default folder when the file gives none.
    ReadSettings(folder);
    return folder;
}

int AcceptFolderText(const char* field)
{
    // The separator goes onto a copy; the caller's text stays as typed.
    std::string folder = field;
    AppendFolderSeparator(folder);
    return WriteSettings(folder.c_str());
}

bool BrowseFolderText(std::string& field)
{
    // The chooser works on a copy that starts as the field's text, so the field is unchanged
    // whenever this returns false.
    std::string chosen = field;
    bool cancelled = false;
    if (!ChooseFolder(kBrowserTitle, chosen, cancelled)) {
        return false;
    }
    AppendFolderSeparator(chosen);
    field = chosen;
    return true;
}

bool RunConfiguration()
{
    // The toolkit has to be up before the dialog is built; a failed start ends here, before the
    // settings are read.
    if (!StartToolkit()) {
        return false;
    }
    ConfigurationDialogActions actions;
    actions.initialFolder = InitialFolderText();
    actions.accept = [](const char* folder) { AcceptFolderText(folder); };
    actions.openWebPage = [] { OpenUri(MOSAIRA_WEB_PAGE); };
    actions.browse = BrowseFolderText;
    RunConfigurationDialog(actions);
    // True says that the dialog was run, not that a folder was stored.
    return true;
}
