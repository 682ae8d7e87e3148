#include "imaging/framebuffer/VxPipelinePath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const CVxPipelinePath& path) {
    CVxString out;
    path.ToString(out);
    return out.GetText();
}

// Counts live steps, so a leak or a double delete of the owned steps shows.
struct CountedStep : CVxPipelineStep {
    static int live;
    explicit CountedStep(const char* t) : text(t) { ++live; }
    ~CountedStep() override { --live; }
    CVxPipelineStep* Clone() const override { return new CountedStep(text); }
    void AppendText(CVxString& out) const override { out += text; }
    const char* text;
};
int CountedStep::live = 0;

TEST(PipelinePath, PrependCopyPutsTheSourceStepsFirstInOrder) {
    CVxPipelinePath source, path;
    source.AppendText("A");
    source.AppendText("B");
    path.AppendText("C");
    path.PrependCopy(source);
    EXPECT_EQ(Text(path), "A\nB\nC\n");
    EXPECT_EQ(Text(source), "A\nB\n");  // the source keeps its own steps
    EXPECT_NE(path.GetAt(0), source.GetAt(0));

    path.PrependCopy(path);  // onto itself: the steps as they were, once
    EXPECT_EQ(Text(path), "A\nB\nC\nA\nB\nC\n");
}

TEST(PipelinePath, OwnsItsStepsAndToStringCountsThem) {
    {
        CVxPipelinePath path;
        for (int i = 0; i < 300; ++i) path.Append(new CountedStep("s"));  // past the first 128 slots
        CVxPipelinePath other;
        other.PrependCopy(path);
        EXPECT_EQ(CountedStep::live, 600);
        CVxString out;
        EXPECT_EQ(path.ToString(out), 300u);
        EXPECT_EQ(out.GetLength(), 600u);
        path.Clear();
        EXPECT_EQ(CountedStep::live, 300);
        EXPECT_EQ(path.ToString(out), 0u);
        EXPECT_TRUE(out.IsEmpty());
        path.AppendText("after clear");
        EXPECT_EQ(Text(path), "after clear\n");
    }
    EXPECT_EQ(CountedStep::live, 0);
}

}  // namespace
