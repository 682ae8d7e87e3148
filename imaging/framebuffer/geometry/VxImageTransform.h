#pragma once
// SVxImageTransform: how one image is placed on another. An affine 2D
// transformation kept with its inverse (every edit updates both, so no
// matrix is ever inverted), the accumulated scale and angle, a crop that
// travels with it, and an identity flag so that consumers can skip work.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/maths/VxMatrix.h"
#include "imaging/framebuffer/VxCropResample.h"

VX_NAMESPACE_BEGIN

/// An affine placement of one image on another, kept with its inverse. A
/// value type; one thread per instance (the GL calls need the caller's
/// current context).
struct VX_API SVxImageTransform {
    CVxMatrix3x3 forward;  // source to destination
    CVxMatrix3x3 inverse;  // destination to source
    f64 scaleX = 1.0;
    f64 scaleY = 1.0;
    f64 angle = 0.0;  // radians
    SVxCropDefinition crop;
    u8 identity = 1;

    SVxImageTransform() { Reset(); }

    // Identity matrices, unit scale, no angle; the crop stays.
    void Reset();
    // Each edit applies after what is recorded; edits too small to matter
    // (below 1e-9) change nothing. A scale of 0 is not refused: the inverse
    // then holds infinities, and a warp refuses such a transformation.
    void Translate(f64 dx, f64 dy);
    void Scale(f64 sx, f64 sy);
    void Rotate(f64 radians);
    // Appends other; other's crop replaces this one when it changes a frame.
    void Compose(const SVxImageTransform& other);

    // The forward (or inverse) matrix as the current OpenGL matrix, its
    // translation multiplied by the unit scale.
    void LoadGLMatrix(f64 unitX, f64 unitY, bool useInverse) const;
    void MultGLMatrix(f64 unitX, f64 unitY, bool useInverse) const;

    // The 16 values handed to OpenGL (row vectors stored row by row).
    void GetGLMatrix(f64 unitX, f64 unitY, bool useInverse, f64 out[16]) const;
};

VX_NAMESPACE_END
