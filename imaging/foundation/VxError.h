#pragma once
// An error record: message, source position, severity, detail text and
// nested child errors. Whoever receives a record owns it; deleting a record
// deletes its children.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxDeque.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

/// An error record: message, source position, severity, detail text and
/// nested children. Whoever receives a record owns it and deletes it with
/// delete, which deletes its children. A record is not locked: one thread at a
/// time. The thread's last read error (GetLastReadError) belongs to that
/// thread; no other thread sees it.
class VX_API CVxError {
public:
    enum : u32 { Information = 0, Warning = 1, Error = 2, InternalUnexpectedError = 3 };

    CVxError(const CVxString& message, const CVxString& file, u32 line, u32 column, u32 severity, const CVxString& detail);
    // No source position: empty file, line 0, column 0.
    CVxError(const CVxString& message, u32 severity, const CVxString& detail);
    virtual ~CVxError();

    CVxError(const CVxError&) = delete;
    CVxError& operator=(const CVxError&) = delete;

    const CVxString& GetMessage() const { return m_Message; }
    const CVxString& GetFile() const { return m_File; }
    u32 GetLine() const { return m_uLine; }
    u32 GetColumn() const { return m_uColumn; }
    u32 GetSeverity() const { return m_uSeverity; }
    const CVxString& GetDetail() const { return m_Detail; }

    u32 GetChildCount() const { return m_Children.GetCount(); }
    // Children in the order they were added, from 0.
    CVxError* GetChild(u32 index) const;
    // Takes ownership; the child goes after the last one (at 0 when none).
    // False (the caller keeps the child) when it cannot be stored.
    bool AddChild(CVxError* child);

    // Hands a new record to a caller's error pointer: the first record goes
    // into *ppError, every further one becomes a child of that record.
    // A null ppError means the caller does not want errors: the record is
    // deleted.
    static void Report(CVxError** ppError, CVxError* error);

    // Why the calling thread's last read was refused. Every reader (LUTs,
    // colour transformations, CDL, looks, gradings, keyframes, property
    // files, XML, image files, templates, mark-up, scripts) keeps the result
    // its contract gives, clears this when it starts and leaves the reason
    // here when it refuses: message, file, line and column where the format
    // has lines, the offending text as detail. Null after a read that
    // succeeded. The record belongs to the thread and stays valid until its
    // next read; copy what must outlive that.
    static const CVxError* GetLastReadError();
    // For readers: the thread's reason becomes error (owned from here on;
    // null clears it).
    static void SetLastReadError(CVxError* error);
    static void ClearLastReadError() { SetLastReadError(nullptr); }
    // The same from parts; line 0 when the format has no lines.
    static void SetLastReadError(const CVxString& message, const CVxString& file, u32 line, u32 column, const CVxString& offending);

private:
    CVxString m_Message;
    CVxString m_File;
    u32 m_uLine;
    u32 m_uColumn;
    u32 m_uSeverity;
    CVxString m_Detail;
    CVxDeque<CVxError> m_Children;
};

VX_NAMESPACE_END
