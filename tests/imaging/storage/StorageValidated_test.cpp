/*
 * Checks how a CVxStorageValidated reports writes, and how a CVxStorageSubLevel maps names onto a
 * parent store. A setter stores the value, asks the validator and passes the verdict to the
 * listeners in the order they were added. CRecorder logs these calls and can remove listeners in
 * the middle of one, CRefuser rejects whatever it is asked, and SValidated bundles a store with
 * its in-memory document. Much of the code concerns lifetime: listeners may leave, be deleted or
 * outlive the store, also while other threads write.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "imaging/storage/VxStorageSubLevel.h"
#include "imaging/storage/VxStorageValidated.h"

namespace {

struct SCall {
    std::string name;
    std::string text;
    bool verdict;
    std::string message;
};

class CRecorder : public CVxStorageValidated::INotify {
public:
    // The call is logged before any removal, so a listener that takes itself out still shows its
    // last call. Texts are copied into std::string, which keeps the log valid after the value
    // changes or the store ends. Setting removeOther requires removeFrom as well.
    void OnValueChanged(const CVxString& name, CVxStorageValidated*, CVxValue& value, bool verdict, const CVxString& message) override {
        calls.push_back({name.GetText(), value.GetString().GetText(), verdict, message.GetText()});
        if (removeSelf) removeSelf->RemoveNotify(this);
        if (removeOther) removeFrom->RemoveNotify(removeOther);
    }
    void OnStoreDeleted(CVxStorageValidated* store) override {
        // The store is ending at this point, so the pointer is kept for a null check and must not
        // be followed later.
        deleted = store;
        ++deletedCalls;
    }

    std::vector<SCall> calls;
    CVxStorageValidated* removeSelf = nullptr;
    CVxStorageValidated* removeFrom = nullptr;
    INotify* removeOther = nullptr;
    CVxStorageValidated* deleted = nullptr;
    int deletedCalls = 0;
};

class CRefuser : public CVxStorageValidated::IValidator {
public:
    bool Validate(const CVxString& name, CVxStorageValidated*, CVxValue&, CVxString& message) override {
        ++asked;
        message = CVxString("no ") + name;
        return false;
    }
    int asked = 0;
};

using INotify = CVxStorageValidated::INotify;

// The order of the members matters: the store is given the address of doc, so doc has to be built
// before it and destroyed after it.
struct SValidated {
    CVxString doc;
    CVxStorageValidated store{&doc, "values", true};
};

TEST(StorageValidated, VerdictTravelsToListenersAndTheValueStays) {
    // Listeners outlive the store they listen to.
    CRefuser refuser;
    CRecorder a, b;
    SValidated s;
    s.store.SetValidator(&refuser);
    s.store.AddNotify(&a);
    s.store.AddNotify(&b);
    s.store.SetInt("Limit", 5);
    // A refusal does not undo the write: the value reads back as 5 although both listeners are
    // told false.
    EXPECT_EQ(s.store.GetInt("Limit", 0), 5);
    for (CRecorder* r : {&a, &b}) {
        ASSERT_EQ(r->calls.size(), 1u);
        EXPECT_EQ(r->calls[0].name, "Limit");
        EXPECT_EQ(r->calls[0].text, "5");
        EXPECT_FALSE(r->calls[0].verdict);
        EXPECT_EQ(r->calls[0].message, "no Limit");
    }
    // SetText reaches SetString's notification.
    s.store.SetText("T", "x");
    EXPECT_EQ(a.calls.size(), 2u);
    // Two writes with two listeners still ask the validator twice, so the verdict is formed once
    // per write and shared.
    EXPECT_EQ(refuser.asked, 2);
}

TEST(StorageValidated, GetOrAddNotifiesOnlyWhenItChangesSomething) {
    CRefuser refuser;
    CRecorder r;
    SValidated s;
    s.store.SetValidator(&refuser);
    s.store.AddNotify(&r);
    EXPECT_TRUE(s.store.GetOrAddBool("Flag", true));
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_TRUE(r.calls[0].verdict);
    EXPECT_EQ(r.calls[0].message, "");
    EXPECT_EQ(refuser.asked, 0);  // the validator is not asked
    // The stored true wins over the default false, and as nothing is written, nobody is notified.
    // Plain reads and RemoveAll are silent too.
    EXPECT_TRUE(s.store.GetOrAddBool("Flag", false));
    EXPECT_EQ(r.calls.size(), 1u);
    s.store.GetBool("Flag", false);
    s.store.RemoveAll();
    EXPECT_EQ(r.calls.size(), 1u);
    // An unreadable value rewritten with the default notifies.
    s.store.SetString("N", "x");
    EXPECT_EQ(s.store.GetOrAddUInt("N", 3), 3u);
    // One call for adding Flag, one for storing "x" and one for replacing it with 3.
    EXPECT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls.back().text, "3");
}

TEST(StorageValidated, ListenerListEdits) {
    CRecorder twice, self, victim, killer;
    SValidated s;
    s.store.AddNotify(&twice);
    s.store.AddNotify(&twice);
    s.store.SetInt("a", 1);
    // A listener added twice is called twice for one write.
    EXPECT_EQ(twice.calls.size(), 2u);
    s.store.RemoveNotify(&twice);
    s.store.SetInt("a", 2);
    EXPECT_EQ(twice.calls.size(), 3u);  // only the first entry went
    s.store.RemoveNotify(&twice);

    self.removeSelf = &s.store;
    killer.removeFrom = &s.store;
    killer.removeOther = &victim;
    s.store.AddNotify(&self);
    s.store.AddNotify(&killer);
    s.store.AddNotify(&victim);
    // The listeners run in the order self, killer, victim. When self removes its own entry, killer
    // must not be skipped, and victim must not be called from a list copied before killer removed
    // it. One entry, killer, is left.
    s.store.SetInt("a", 3);
    EXPECT_EQ(self.calls.size(), 1u);
    EXPECT_EQ(killer.calls.size(), 1u);
    EXPECT_EQ(victim.calls.size(), 0u);  // removed before its turn
    EXPECT_EQ(s.store.GetNotifyCount(), 1u);
    s.store.SetInt("a", 4);
    EXPECT_EQ(self.calls.size(), 1u);
    EXPECT_EQ(killer.calls.size(), 2u);
}

TEST(StorageValidated, ListenersHearOfTheStoresEnd) {
    CRecorder r;
    {
        SValidated s;
        s.store.AddNotify(&r);
        s.store.AddNotify(&r);
        EXPECT_EQ(s.store.GetClassIdCount(), CVxRunTimeTypeInfo().GetClassIdCount() + 3);
        EXPECT_TRUE(s.store.IsKindOf<CVxStorageXMLFile>());
        EXPECT_EQ(r.deleted, nullptr);
    }
    EXPECT_NE(r.deleted, nullptr);
    EXPECT_EQ(r.deletedCalls, 1);  // once, however often it was added
}

TEST(StorageValidated, ListenerDestroyedFirstLeavesItsStores) {
    // The order the library's global store meets: listeners built after the
    // store and destroyed before it, without RemoveNotify.
    SValidated s, t;
    CRecorder stays;
    s.store.AddNotify(&stays);
    {
        CRecorder gone;
        s.store.AddNotify(&gone);
        s.store.AddNotify(&gone);
        t.store.AddNotify(&gone);
        s.store.SetInt("a", 1);
        EXPECT_EQ(gone.calls.size(), 2u);
        // One entry for stays and two for gone. The end of the inner scope must drop both entries
        // of gone here and its entry in the other store, or the next SetInt would call a destroyed
        // object.
        EXPECT_EQ(s.store.GetNotifyCount(), 3u);
    }
    EXPECT_EQ(s.store.GetNotifyCount(), 1u);
    EXPECT_EQ(t.store.GetNotifyCount(), 0u);
    s.store.SetInt("a", 2);
    t.store.SetInt("a", 2);
    EXPECT_EQ(stays.calls.size(), 2u);
    // A copy of a listener listens to nothing.
    CRecorder copy(stays);
    s.store.SetInt("a", 3);
    // These two calls are the log copied from stays; the write of 3 reached the original alone.
    EXPECT_EQ(copy.calls.size(), 2u);
    EXPECT_EQ(stays.calls.size(), 3u);
}

TEST(StorageValidated, ListenersDeletedWhileBeingCalled) {
    // Instances must come from new, because both callbacks end in delete this. After that
    // statement no member may be touched, so it stands last. The counter is a reference to a
    // variable outside, which is how it survives the object. The second argument points at the
    // test's own pointer, so clearing it tells the test that the other listener is gone.
    class CSelfDeleting : public CVxStorageValidated::INotify {
    public:
        explicit CSelfDeleting(int& calls, INotify** other = nullptr) : m_Calls(calls), m_pOther(other) {}
        void OnValueChanged(const CVxString&, CVxStorageValidated*, CVxValue&, bool, const CVxString&) override {
            ++m_Calls;
            if (m_pOther && *m_pOther) {
                delete *m_pOther;  // another listener, later in the list
                *m_pOther = nullptr;
            }
            delete this;
        }
        void OnStoreDeleted(CVxStorageValidated*) override {
            if (m_pOther && *m_pOther) {
                delete *m_pOther;
                *m_pOther = nullptr;
            }
            delete this;
        }

    private:
        int& m_Calls;
        INotify** m_pOther;
    };
    int calls = 0;
    CRecorder after;
    {
        SValidated s;
        INotify* victim = new CSelfDeleting(calls);
        s.store.AddNotify(new CSelfDeleting(calls, &victim));
        s.store.AddNotify(victim);
        s.store.AddNotify(&after);
        // The first listener raises the count to 1, deletes the victim and then itself. The store
        // must go on to the recorder without touching either entry, and the recorder is the one
        // entry left.
        s.store.SetInt("a", 1);
        EXPECT_EQ(calls, 1);  // the victim went before its turn
        EXPECT_EQ(victim, nullptr);
        EXPECT_EQ(after.calls.size(), 1u);
        EXPECT_EQ(s.store.GetNotifyCount(), 1u);

        // At the store's end: a listener that deletes itself and another.
        INotify* second = new CSelfDeleting(calls);
        INotify* first = new CSelfDeleting(calls, &second);
        // This listener stands in the list twice but deletes itself in its first call, so its
        // second entry must be gone before the store gets there. The same holds for the other
        // listener it deletes.
        s.store.AddNotify(first);
        s.store.AddNotify(second);
        s.store.AddNotify(first);
    }
    EXPECT_NE(after.deleted, nullptr);
}

TEST(StorageValidated, NestedWritesFromAListener) {
    class CEcho : public CVxStorageValidated::INotify {
    public:
        void OnValueChanged(const CVxString& name, CVxStorageValidated* store, CVxValue& value, bool, const CVxString&) override {
            ++calls;
            // The check on the name ends the recursion: writing Copy notifies again, but that call
            // writes nothing, which makes two calls in all. The store has to accept a write from
            // inside a notification.
            if (name.Compare("Source", 1) == 0) store->SetString("Copy", value.GetString());
        }
        int calls = 0;
    } echo;
    SValidated s;
    s.store.AddNotify(&echo);
    s.store.SetString("Source", "v");
    EXPECT_EQ(echo.calls, 2);
    EXPECT_EQ(s.store.GetString("Copy", ""), CVxString("v"));
}

TEST(StorageValidatedThreaded, ConcurrentWritersAndListenerChanges) {
    CRecorder base;
    SValidated s;
    s.store.AddNotify(&base);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&s, t] {
            for (int i = 0; i < 500; ++i) s.store.SetInt(CVxString("K") + CVxString::FromInt32(t), i);
        });
    threads.emplace_back([&s] {
        CRecorder transient;
        for (int i = 0; i < 200; ++i) {
            s.store.AddNotify(&transient);
            s.store.RemoveNotify(&transient);
        }
    });
    for (auto& th : threads) th.join();
    // 4 threads with 500 writes each. CRecorder appends to a plain vector without a lock, so the
    // exact count relies on the store making its calls one at a time.
    EXPECT_EQ(base.calls.size(), 2000u);
    // One thread alone writes K3, so its last write, 499, is the final value.
    EXPECT_EQ(s.store.GetInt("K3", 0), 499);
}

TEST(StorageValidatedThreaded, ListenersComeAndGoWithoutRemoving) {
    // Listeners destroyed on one thread while another notifies: each leaves
    // its stores first thing in its own destructor.
    class CCounter : public CVxStorageValidated::INotify {
    public:
        // Leaving in the base destructor would be too late: by then the members of this class are
        // gone and a virtual call no longer reaches its override, while another thread may be
        // notifying.
        ~CCounter() override { LeaveAllStores(); }
        void OnValueChanged(const CVxString&, CVxStorageValidated*, CVxValue&, bool, const CVxString&) override { ++calls; }
        int calls = 0;
    };
    CCounter base;
    auto* s = new SValidated;
    s->store.AddNotify(&base);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([s, t] {
            for (int i = 0; i < 500; ++i) s->store.SetInt(CVxString("K") + CVxString::FromInt32(t), i);
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([s] {
            for (int i = 0; i < 200; ++i) {
                // Each round ends without RemoveNotify, so the destructor has to take out both
                // entries. Any left over would raise the final count above 1.
                CCounter transient;
                s->store.AddNotify(&transient);
                s->store.AddNotify(&transient);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(base.calls, 1000);
    EXPECT_EQ(s->store.GetNotifyCount(), 1u);
    // The store goes after the threads have joined and while base is still alive, since base is in
    // its list to the end.
    delete s;
}

TEST(StorageSubLevel, ForwardsWithThePrefix) {
    CVxString doc;
    CVxStorageXMLFile parent(&doc, "values", true);
    parent.SetDouble("Application.Scale", 1.5);
    parent.SetString("Application.Mode.X", "m");
    parent.SetString("ApplicationOther", "o");
    parent.SetString("Elsewhere", "e");
    // The view adds a dot to the prefix, so Scale means Application.Scale in the parent, and
    // ApplicationOther lies outside the view. It works on the parent through a pointer, and a
    // write such as New below lands there.
    CVxStorageSubLevel view(&parent, "Application");
    EXPECT_EQ(view.GetDouble("Scale", 0), 1.5);
    EXPECT_EQ(view.GetString("Mode.X", ""), CVxString("m"));
    EXPECT_NE(view.FindValueConst("scale"), nullptr);
    EXPECT_EQ(view.GetCount(), 0u);
    EXPECT_EQ(view.GetValueAt(0), nullptr);
    EXPECT_EQ(view.GetNameAt(0), nullptr);
    view.SetInt("New", 4);
    EXPECT_EQ(parent.GetInt("Application.New", 0), 4);
    view.SetText("Text", "t");
    EXPECT_EQ(parent.GetString("Application.Text", ""), CVxString("t"));

    // The dot is added even when the prefix already ends in one. The lookup then asks for a name
    // with two dots, finds nothing and returns the default -1.
    CVxStorageSubLevel dotted(&parent, "Application.");
    EXPECT_STREQ(dotted.GetPrefix().GetText(), "Application..");
    EXPECT_EQ(dotted.GetDouble("Scale", -1), -1);

    // The view's own enumeration is empty, so its copies do nothing.
    CVxString other;
    CVxStorageXMLFile target(&other, "values", true);
    EXPECT_FALSE(view.CopyValuesTo(target, "Mode", "X"));

    // The parent holds six values by now: four from the start plus New and Text. The four that
    // begin with the prefix and its dot go, and two stay.
    view.RemoveAll();
    EXPECT_EQ(parent.GetCount(), 2u);
    EXPECT_NE(parent.FindValue("ApplicationOther"), nullptr);
    EXPECT_NE(parent.FindValue("Elsewhere"), nullptr);
}

TEST(StorageSubLevel, SaveIsUnsortedOnTheParent) {
    CVxString doc;
    CVxStorageXMLFile parent(&doc, "values", true);
    // Names whose natural order and name-key order differ.
    const char* names[] = {"b", "a", "c", "d", "e"};
    for (const char* n : names) parent.SetString(CVxString("G.") + n, "1");
    CVxStorageSubLevel view(&parent, "G");
    // The view is asked for a sorted save, yet the document must equal what the parent writes with
    // false.
    ASSERT_TRUE(view.Save(true));
    // A copy is needed because the parent's next Save rewrites doc.
    const CVxString viewDoc = doc;
    ASSERT_TRUE(parent.Save(false));
    EXPECT_EQ(viewDoc, doc);
    ASSERT_TRUE(parent.Save(true));
    EXPECT_FALSE(viewDoc == doc);  // the names were chosen so that the orders differ
    ASSERT_TRUE(view.Load());
}

}  // namespace
