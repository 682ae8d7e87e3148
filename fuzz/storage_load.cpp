// Loads any input as a property file, from text and from a file, and checks
// that what loaded saves and loads back to the same keys and texts, and that
// a refusal leaves its reason on the thread.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "imaging/foundation/VxError.h"
#include "imaging/storage/VxStorageXMLFile.h"

static void Check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CVxString doc;
    CVxStorageXMLFile store(&doc, "values", true);
    if (!store.LoadFromText(reinterpret_cast<const char*>(data), size)) {
        // A refusal always says why; a placed one has a line and a column.
        const CVxError* why = CVxError::GetLastReadError();
        Check(why && !why->GetMessage().IsEmpty() && (why->GetLine() == 0) == (why->GetColumn() == 0));
        return 0;
    }
    Check(CVxError::GetLastReadError() == nullptr);
    Check(store.Save(false));
    CVxStorageXMLFile back(&doc, "values", true);
    Check(back.Load());
    Check(back.GetCount() == store.GetCount());
    for (u32 i = 0; i < store.GetCount(); ++i) {
        const CVxValue* v = back.FindValueConst(*store.GetNameAt(i));
        Check(v && v->GetString() == store.GetValueAt(i)->GetString());
    }

    // The file variant reads the same bytes.
    char path[] = "/tmp/vxfuzz-storage-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) {
        CVxStorageXMLFile file(CVxString(path), "values", true);
        (void)file.Load();
    }
    unlink(path);
    return 0;
}
