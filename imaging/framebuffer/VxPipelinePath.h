#pragma once
// The pipeline path: the history that every frame buffer keeps of how it
// was made, as an ordered list of owned steps each with a fixed text.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/containers/VxCompactArray.h"
#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

/// One step of a frame's history. A path owns its steps; Clone returns a
/// new step the caller owns, or null when memory runs out.
class VX_API CVxPipelineStep : public CVxRunTimeTypeInfo {
    VX_DECLARE_CLASS_ID(CVxPipelineStep);

public:
    CVxPipelineStep();
    ~CVxPipelineStep() override;
    // A new step of the same class with the same text (null when out of memory).
    virtual CVxPipelineStep* Clone() const = 0;
    virtual void AppendText(CVxString& out) const = 0;
};

/// A frame's history: an ordered list that owns its steps. One thread
/// changes a path at a time; reading from several threads is safe.
class VX_API CVxPipelinePath : public CVxCompactArray<CVxPipelineStep> {
public:
    // A step of free text.
    class CStringStep : public CVxPipelineStep {
        VX_DECLARE_CLASS_ID(CStringStep);

    public:
        explicit CStringStep(const CVxString& text);
        CVxPipelineStep* Clone() const override;
        void AppendText(CVxString& out) const override;
        const CVxString& GetText() const { return m_Text; }

    private:
        CVxString m_Text;
    };

    CVxPipelinePath() : CVxCompactArray<CVxPipelineStep>(128, 128) {}
    ~CVxPipelinePath() override;

    // Takes ownership; a step that cannot be stored is destroyed (the
    // history loses that entry and nothing else).
    void Append(CVxPipelineStep* step);
    void AppendText(const CVxString& text);
    // Destroys every step and frees the array.
    void Clear();
    // Each step's text followed by a line feed; returns the step count.
    u32 ToString(CVxString& out) const;
    // Clones of the source's steps inserted in front, in the source's order.
    void PrependCopy(const CVxPipelinePath& source);
};

VX_NAMESPACE_END
