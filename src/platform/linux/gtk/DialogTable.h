// The dialogs module's entry table. The GTK dialogs live in a module of
// their own (mosaira-dialogs.so), loaded the first time a dialog is needed,
// so that the saver and the renderer start without loading GTK.
#pragma once

#include "platform/Dialogs.h"

struct DialogTable {
    bool (*startToolkit)();
    void (*showMessageBox)(const char* text, const char* caption);
    void (*runConfigurationDialog)(const ConfigurationDialogActions& actions);
    bool (*chooseFolder)(const char* title, std::string& folder, bool& cancelled);
    void (*openUri)(const char* uri);
    bool (*askInDialog)(const char* utf8Prompt, bool echo, char* answer, std::size_t capacity);
    void (*showServiceMessage)(const char* utf8Text, bool error);
};

inline constexpr char kDialogModuleName[] = "mosaira-dialogs.so";
inline constexpr char kDialogTableSymbol[] = "MosairaDialogTable";
