#include "imaging/foundation/VxError.h"

CVxError::CVxError(const CVxString& message, const CVxString& file, u32 line, u32 column, u32 severity, const CVxString& detail)
    : m_Message(message), m_File(file), m_uLine(line), m_uColumn(column), m_uSeverity(severity), m_Detail(detail) {}

CVxError::CVxError(const CVxString& message, u32 severity, const CVxString& detail)
    : m_Message(message), m_uLine(0), m_uColumn(0), m_uSeverity(severity), m_Detail(detail) {}

CVxError::~CVxError() {
    while (!m_Children.IsEmpty()) delete m_Children.RemoveLast();
}

CVxError* CVxError::GetChild(u32 index) const {
    if (m_Children.IsEmpty() || index >= m_Children.GetCount()) return nullptr;
    return m_Children.GetAt(m_Children.GetFirstIndex() + i32(index));
}

bool CVxError::AddChild(CVxError* child) {
    if (!child || child == this) return false;
    const i32 index = m_Children.IsEmpty() ? 0 : m_Children.GetLastIndex() + 1;
    return m_Children.SetAt(index, child);
}

void CVxError::Report(CVxError** ppError, CVxError* error) {
    if (!error) return;
    if (!ppError) {
        delete error;
        return;
    }
    if (!*ppError) {
        *ppError = error;
        return;
    }
    if (!(*ppError)->AddChild(error)) delete error;
}
