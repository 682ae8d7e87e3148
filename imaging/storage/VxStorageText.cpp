#include "imaging/storage/VxStorageText.h"

#include <cstring>

CVxString VxTranslateMessage(const char* message)
{
    if (message && std::strncmp(message, "$$$/", 4) == 0) {
        const char* eq = std::strchr(message, '=');
        if (eq)
            return CVxString(eq + 1);
    }
    return CVxString(message);
}
