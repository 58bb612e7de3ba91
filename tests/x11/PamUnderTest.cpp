// pam_wrapper's service folder and pam_matrix's password file for a saver
// under test.
#include "PamUnderTest.h"

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace x11test {

namespace {

constexpr char kMatrix[] = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";

}  // namespace

std::string UserName()
{
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_name : "";
}

std::vector<std::string> PamEnvironment(const SaverHome& home, const std::string& password, bool withChange,
                                        const char* accountMode)
{
    const std::string dir = home.File("pam");
    std::filesystem::create_directories(dir);
    const std::string module = std::string(kMatrix) + " passdb=" + dir + "/passdb\n";
    const std::string account =
        accountMode != nullptr ? std::string(MOSAIRA_PAM_ACCOUNT_MODULE) + " " + accountMode + "\n" : module;
    std::string service = "auth required " + module + "account required " + account;
    if (withChange) {
        service += "password required " + module;
    }
    std::ofstream(dir + "/mosaira", std::ios::binary) << service;
    std::ofstream(dir + "/passdb", std::ios::binary) << UserName() << ":" << password << ":mosaira\n";
    // pam_wrapper through the loader, which keeps savers and tests that start
    // at once out of each other's pam_wrapper folders.
    return {std::string("LD_PRELOAD=") + MOSAIRA_PAM_WRAPPER_LOADER, "PAM_WRAPPER=1", "PAM_WRAPPER_SERVICE_DIR=" + dir};
}

}  // namespace x11test
