// The dialog calls, served by the dialogs module: it is looked for beside
// the program (the build tree) and then in the installed module folder.
// Without it no dialog can be shown, as without a display.
#include "platform/linux/gtk/DialogTable.h"
#include "platform/linux/ProgramModules.h"

namespace {

const DialogTable* Table()
{
    static const DialogTable* table = [] () -> const DialogTable* {
        using Entry = const DialogTable* (*)();
        auto entry = reinterpret_cast<Entry>(ProgramModuleEntry(kDialogModuleName, kDialogTableSymbol));
        return entry != nullptr ? entry() : nullptr;
    }();
    return table;
}

}  // namespace

bool StartToolkit()
{
    const DialogTable* table = Table();
    return table != nullptr && table->startToolkit();
}

void ShowMessageBox(const char* text, const char* caption)
{
    if (const DialogTable* table = Table()) {
        table->showMessageBox(text, caption);
    }
}

void RunConfigurationDialog(const ConfigurationDialogActions& actions)
{
    if (const DialogTable* table = Table()) {
        table->runConfigurationDialog(actions);
    }
}

bool ChooseFolder(const char* title, std::string& folder, bool& cancelled)
{
    cancelled = false;
    const DialogTable* table = Table();
    return table != nullptr && table->chooseFolder(title, folder, cancelled);
}

void OpenUri(const char* uri)
{
    if (const DialogTable* table = Table()) {
        table->openUri(uri);
    }
}

bool AskInDialog(const char* utf8Prompt, bool echo, char* answer, std::size_t capacity)
{
    const DialogTable* table = Table();
    return table != nullptr && table->askInDialog(utf8Prompt, echo, answer, capacity);
}

void ShowServiceMessage(const char* utf8Text, bool error)
{
    if (const DialogTable* table = Table()) {
        table->showServiceMessage(utf8Text, error);
    }
}
