// PAM for a saver under test: pam_wrapper preloaded into the program
// (through tests/common/pam_wrapper_loader.c), the service "mosaira"
// checking against a pam_matrix file of the home's own that knows this
// user's password. Real accounts are never touched.
#pragma once

#include "XvfbFixture.h"

#include <string>
#include <vector>

namespace x11test {

// pam_wrapper opens libpam with RTLD_DEEPBIND, which AddressSanitizer
// refuses: a sanitizer build's program cannot run under it.
#if defined(MOSAIRA_SANITIZED_PROGRAM)
inline constexpr bool kPamWrapperUsable = false;
#else
inline constexpr bool kPamWrapperUsable = true;
#endif

// The name of the user the tests run as.
std::string UserName();

// Writes the service and the password file into the home's pam/ folder; the
// environment entries that make the saver use them. withChange lets the
// service change the password too.
// accountMode, when given, puts the tests' own account module in that mode
// (pam_account_check.c: "slow" takes 3 s) in place of pam_matrix's.
std::vector<std::string> PamEnvironment(const SaverHome& home, const std::string& password, bool withChange = false,
                                        const char* accountMode = nullptr);

}  // namespace x11test
