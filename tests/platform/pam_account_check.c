/* A PAM account module for tests: it lets every password through to the
 * account check and then answers as its argument says.
 *   expired   the password must be changed (PAM_NEW_AUTHTOK_REQD)
 *   locked    refused, with an error message through the conversation
 *   silent    refused (the account expired), without a word
 * Loaded by pam_wrapper from the service file of a test. */
#include <security/pam_modules.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Say(pam_handle_t* handle, const char* text)
{
    const struct pam_conv* conv = NULL;
    if (pam_get_item(handle, PAM_CONV, (const void**)&conv) != PAM_SUCCESS || conv == NULL || conv->conv == NULL) {
        return PAM_CONV_ERR;
    }
    struct pam_message message = {PAM_ERROR_MSG, text};
    const struct pam_message* messages[1] = {&message};
    struct pam_response* responses = NULL;
    const int status = conv->conv(1, messages, &responses, conv->appdata_ptr);
    if (responses != NULL) {
        /* No reply was asked for; free what a conversation may give anyway. */
        if (responses[0].resp != NULL) {
            memset(responses[0].resp, 0, strlen(responses[0].resp));
        }
        free(responses[0].resp);
        free(responses);
    }
    return status;
}

PAM_EXTERN int pam_sm_acct_mgmt(pam_handle_t* handle, int flags, int argc, const char** argv)
{
    (void)flags;
    const char* mode = argc > 0 ? argv[0] : "";
    if (strcmp(mode, "expired") == 0) {
        return PAM_NEW_AUTHTOK_REQD;
    }
    if (strcmp(mode, "locked") == 0) {
        Say(handle, "Your account is locked by the administrator");
        return PAM_PERM_DENIED;
    }
    if (strcmp(mode, "silent") == 0) {
        return PAM_ACCT_EXPIRED;
    }
    if (strcmp(mode, "slow") == 0) {
        sleep(3);  /* a stack with a slow module: a network directory, a fail delay */
        return PAM_SUCCESS;
    }
    return PAM_SUCCESS;
}
