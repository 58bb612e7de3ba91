#include "platform/linux/ProgramModules.h"
#include "platform/linux/ProgramFile.h"

#include <dlfcn.h>
#include <string>

#ifndef MOSAIRA_MODULE_DIR
#define MOSAIRA_MODULE_DIR "/usr/local/lib/mosaira"
#endif

void* ProgramModuleEntry(const char* fileName, const char* symbol)
{
    for (const std::string& folder : {ProgramFolder(), std::string(MOSAIRA_MODULE_DIR) + "/"}) {
        if (folder.empty() || folder == "/") {
            continue;
        }
        void* module = dlopen((folder + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            continue;
        }
        if (void* entry = dlsym(module, symbol)) {
            return entry;  // the module stays loaded for the process
        }
        dlclose(module);
    }
    return nullptr;
}
