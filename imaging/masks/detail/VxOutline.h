#pragma once
// The outline's geometry helper and the tessellator's callbacks.
#include <GL/glu.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/VxVector.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// Squared distance from pt to the infinite line through a and b (to a when
// they coincide).
f64 SquaredDistanceToLine(const CVx2Vector& pt, const CVx2Vector& a, const CVx2Vector& b);

// Heron's formula; a product that rounding pushed below zero gives 0.
f64 VxHeronArea(const CVx2Vector& p, const CVx2Vector& q, const CVx2Vector& r);

void TessBegin(GLenum mode, void* polygonData);
void TessVertex(void* vertexData, void* polygonData);
void TessEnd(void* polygonData);
void TessCombine(GLdouble coords[3], void* vertexData[4], GLfloat weight[4], void** outData, void* polygonData);

}  // namespace Tintora

VX_NAMESPACE_END
