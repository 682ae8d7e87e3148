/*
 * Checks unique ids, share counting and undo snapshots. Shared objects start with one share and
 * delete themselves on the last release, which a counting destructor makes visible. A small
 * document class shows how snapshots rest on that count: handing out its state adds a share, and a
 * later change copies the state if someone else still holds it. Restoring swaps the document's
 * share for one on the given snapshot.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "imaging/foundation/objects/VxSharedObject.h"
#include "imaging/foundation/objects/VxUndoableObject.h"
#include "imaging/foundation/objects/VxUniqueObject.h"

namespace {

// Atomic because the last release, and with it the destructor, may run on any thread. Tests that
// use it set it to 0 first.
std::atomic<int> g_Deletes{0};

class CCounted : public Tintora::CVxSharedObject {
public:
    ~CCounted() override { ++g_Deletes; }
};

// An undoable object whose state is a shared snapshot, as gradings and
// layers keep theirs.
class CSnapshot : public CVxUndoData {
    VX_DECLARE_CLASS_ID(CSnapshot);
    // Each constructor level appends its own id after the base has run, so the chain goes from
    // base to derived; for this class it ends with two ids.
    explicit CSnapshot(int v) : value(v) { AppendClassId(GetClassTypeId()); }
    u64 GetMemorySize() const override { return sizeof(*this); }
    int value;
};

// A second undo class, there so that a document can be offered a snapshot that is not its own.
class COtherSnapshot : public CVxUndoData {
    VX_DECLARE_CLASS_ID(COtherSnapshot);
    COtherSnapshot() { AppendClassId(GetClassTypeId()); }
    u64 GetMemorySize() const override { return 0; }
};

class CDocument : public CVxUndoableObject {
public:
    CDocument() : m_pData(new CSnapshot(0)) {}
    ~CDocument() override { m_pData->Release(); }
    // The caller receives a share of its own and must release it.
    CVxUndoData* GetUndoData() override {
        m_pData->AddShare();
        return m_pData;
    }
    void RestoreUndoData(CVxUndoData* data) override {
        if (!data || !data->IsKindOf<CSnapshot>()) return;
        // The new share is taken before the old one is dropped. If data is the snapshot already in
        // use and has a single share, the other order would delete it before it is stored again.
        data->AddShare();
        m_pData->Release();
        m_pData = static_cast<CSnapshot*>(data);
    }
    void Set(int v) {
        // More than one share means that someone, such as an undo step, still needs the old value.
        // With a single share the value is changed in place.
        if (m_pData->GetShareCount() > 1) {  // copy on write
            auto* fresh = new CSnapshot(*m_pData);
            m_pData->Release();
            m_pData = fresh;
        }
        m_pData->value = v;
    }
    int Get() const { return m_pData->value; }

private:
    CSnapshot* m_pData;
};

}  // namespace

TEST(UniqueObject, IdsAreFreshAndRenewable) {
    CVxUniqueObject a, b;
    EXPECT_NE(a.GetUniqueId(), 0u);
    EXPECT_NE(a.GetUniqueId(), b.GetUniqueId());

    const u32 before = a.GetUniqueId();
    const u32 renewed = a.RenewUniqueId();
    EXPECT_EQ(renewed, a.GetUniqueId());
    EXPECT_NE(renewed, before);

    CVxUniqueObject c(a);  // a copy is another object
    EXPECT_NE(c.GetUniqueId(), a.GetUniqueId());
    const u32 cid = c.GetUniqueId();
    // Assignment copies no identity: the target keeps the id it had.
    c = b;
    EXPECT_EQ(c.GetUniqueId(), cid);
}

TEST(SharedObject, LastReleaseDeletesOnce) {
    g_Deletes = 0;
    auto* p = new CCounted;
    EXPECT_EQ(p->GetShareCount(), 1u);
    EXPECT_EQ(p->AddShare(), 2u);
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_EQ(g_Deletes.load(), 0);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(g_Deletes.load(), 1);
}

TEST(SharedObjectThreaded, ConcurrentSharesGiveExactlyOneDelete) {
    g_Deletes = 0;
    auto* p = new CCounted;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Taken before the thread starts. If the thread did this itself, the creator's release
        // further down could delete the object first.
        p->AddShare();  // each thread's own share, dropped at its end
        threads.emplace_back([p] {
            for (int i = 0; i < 100000; ++i) {
                p->AddShare();
                p->Release();
            }
            p->Release();
        });
    }
    p->Release();  // the creator's share: the last release is on any thread
    for (auto& t : threads) t.join();
    EXPECT_EQ(g_Deletes.load(), 1);
}

TEST(UndoData, SnapshotChainShareAndRestore) {
    // This snapshot lives on the stack, so its single share is never released; a Release would try
    // to delete it.
    CSnapshot s(5);
    EXPECT_TRUE(s.IsKindOf<CVxUndoData>());
    EXPECT_TRUE(s.IsKindOf<CSnapshot>());
    EXPECT_EQ(s.GetClassIdCount(), 2u);
    EXPECT_EQ(s.GetShareCount(), 1u);

    CDocument doc;
    doc.Set(1);
    CVxUndoData* undo = doc.GetUndoData();
    EXPECT_EQ(undo->GetShareCount(), 2u);
    // The document and undo hold 2 shares, so Set copies and gives up its share on the old
    // snapshot, leaving undo with 1.
    doc.Set(2);  // copies: the snapshot keeps 1
    EXPECT_EQ(undo->GetShareCount(), 1u);
    EXPECT_EQ(doc.Get(), 2);

    auto* other = new COtherSnapshot;
    doc.RestoreUndoData(other);  // another class: ignored
    EXPECT_EQ(doc.Get(), 2);
    other->Release();

    doc.RestoreUndoData(undo);
    EXPECT_EQ(doc.Get(), 1);
    // The document took its own share while restoring, so undo can be dropped without losing the
    // value.
    undo->Release();
    EXPECT_EQ(doc.GetOwnUndoData(), nullptr);
}
