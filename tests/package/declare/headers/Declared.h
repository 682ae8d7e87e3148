#pragma once
// A folder with a header and no source.
inline int VxDeclaredValue() { return 1; }
