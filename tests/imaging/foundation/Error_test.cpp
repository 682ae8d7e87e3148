// Error records and their child trees.
#include <gtest/gtest.h>

#include <thread>

#include "imaging/foundation/VxError.h"

namespace {

// Counts its own destruction, so a test can see the whole tree go.
class CCountedError : public CVxError {
public:
    // Static, so it carries over from one test to the next; tests that compare it with a fixed
    // number reset it first.
    static int s_live;
    explicit CCountedError(const char* message) : CVxError(message, CVxError::Error, "") { ++s_live; }
    ~CCountedError() override { --s_live; }
};
int CCountedError::s_live = 0;

}  // namespace

TEST(VxError, ConstructorsFillTheRecord) {
    CVxError located("Bad token", "grade.xml", 12, 7, CVxError::Warning, "near <x>");
    EXPECT_EQ(located.GetMessage(), "Bad token");
    EXPECT_EQ(located.GetFile(), "grade.xml");
    EXPECT_EQ(located.GetLine(), 12u);
    EXPECT_EQ(located.GetColumn(), 7u);
    // Severities are read back as plain numbers: Warning is 1 and, below, InternalUnexpectedError
    // is 3.
    EXPECT_EQ(located.GetSeverity(), 1u);
    EXPECT_EQ(located.GetDetail(), "near <x>");
    EXPECT_EQ(located.GetChildCount(), 0u);
    EXPECT_EQ(located.GetChild(0), nullptr);

    CVxError plain("Out of range", CVxError::InternalUnexpectedError, "");
    EXPECT_EQ(plain.GetFile(), "");
    EXPECT_EQ(plain.GetLine(), 0u);
    EXPECT_EQ(plain.GetColumn(), 0u);
    EXPECT_EQ(plain.GetSeverity(), 3u);
    EXPECT_EQ(plain.GetDetail(), "");
}

TEST(VxError, ChildrenKeepOrderAndDieWithTheParent) {
    CCountedError::s_live = 0;
    auto* root = new CCountedError("root");
    CVxError* kids[3];
    for (int i = 0; i < 3; ++i) {
        kids[i] = new CCountedError("child");
        // On success the parent owns the child, so the test does not delete the children itself.
        ASSERT_TRUE(root->AddChild(kids[i]));
    }
    ASSERT_TRUE(kids[1]->AddChild(new CCountedError("grandchild")));
    // An error that owned itself would make the tree a cycle, and its destruction would not end.
    // The refused calls leave the count at 3.
    EXPECT_FALSE(root->AddChild(root));
    EXPECT_FALSE(root->AddChild(nullptr));
    ASSERT_EQ(root->GetChildCount(), 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(root->GetChild(i), kids[i]);
    EXPECT_EQ(root->GetChild(3), nullptr);
    // The root, three children and one grandchild.
    EXPECT_EQ(CCountedError::s_live, 5);
    delete root;  // through the virtual destructor: the whole tree
    EXPECT_EQ(CCountedError::s_live, 0);
}

TEST(VxError, ReportFillsTheCallersPointerThenAppendsChildren) {
    CCountedError::s_live = 0;
    CVxError* error = nullptr;
    // Report takes over the new error. While the caller's pointer is null the error is stored
    // there; later ones become children of that first error.
    CVxError::Report(&error, new CCountedError("first"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetMessage(), "first");
    CVxError::Report(&error, new CCountedError("second"));
    CVxError::Report(&error, new CCountedError("third"));
    // Reporting null adds nothing, so the count stays at the two children, in the order they were
    // reported.
    CVxError::Report(&error, nullptr);
    ASSERT_EQ(error->GetChildCount(), 2u);
    EXPECT_EQ(error->GetChild(0)->GetMessage(), "second");
    EXPECT_EQ(error->GetChild(1)->GetMessage(), "third");
    delete error;

    CVxError::Report(nullptr, new CCountedError("unwanted"));  // nobody asked: deleted
    EXPECT_EQ(CCountedError::s_live, 0);
}

TEST(VxError, LastReadErrorBelongsToTheThread) {
    CVxError::SetLastReadError("bad size", "a.cube", 3, 11, "LUT_3D_SIZE x");
    const CVxError* e = CVxError::GetLastReadError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetMessage(), "bad size");
    EXPECT_EQ(e->GetLine(), 3u);
    EXPECT_EQ(e->GetColumn(), 11u);
    EXPECT_EQ(e->GetDetail(), "LUT_3D_SIZE x");
    // Starts out non-null, so the null found after the join must have come from the thread's own
    // query.
    const CVxError* other = e;
    std::thread([&other] { other = CVxError::GetLastReadError(); }).join();
    EXPECT_EQ(other, nullptr);
    CVxError::ClearLastReadError();
    EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
}
