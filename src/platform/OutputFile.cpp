// A file written whole or not at all, over each backend's temporary file
// and rename.
#include "platform/FileAccess.h"

std::FILE* BeginOutputFile(const std::string& utf8Path, std::string& temporary, std::string& error)
{
    temporary = utf8Path + ".XXXXXX";
    return CreateTemporaryFile(temporary, error);
}

bool FinishOutputFile(std::FILE* file, const std::string& temporary, const std::string& utf8Path, bool complete,
                      std::string& error)
{
    error.clear();
    const bool closed = std::fclose(file) == 0;
    if (!complete || !closed || !MoveIntoPlace(temporary, utf8Path, error)) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
