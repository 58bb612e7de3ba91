// The dialog calls, served by the dialogs module: it is looked for beside
// the program (the build tree) and then in the installed module folder.
// Without it no dialog can be shown, as without a display.
#include "platform/linux/gtk/DialogTable.h"

#include <climits>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#ifndef MOSAIRA_MODULE_DIR
#define MOSAIRA_MODULE_DIR "/usr/local/lib/mosaira"
#endif

namespace {

std::string ProgramFolder()
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) {
        return std::string();
    }
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

const DialogTable* Table()
{
    static const DialogTable* table = [] () -> const DialogTable* {
        for (const std::string& folder : {ProgramFolder(), std::string(MOSAIRA_MODULE_DIR) + "/"}) {
            if (folder.empty() || folder == "/") {
                continue;
            }
            void* module = dlopen((folder + kDialogModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                continue;
            }
            using Entry = const DialogTable* (*)();
            auto entry = reinterpret_cast<Entry>(dlsym(module, kDialogTableSymbol));
            if (entry != nullptr) {
                return entry();  // the module stays loaded for the process
            }
            dlclose(module);
        }
        return nullptr;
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
