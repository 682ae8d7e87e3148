#pragma once
// The one export macro: libtintora.so is built with hidden visibility, and
// only what carries VX_API is part of its interface.
#if defined(__GNUC__) || defined(__clang__)
#define VX_API __attribute__((visibility("default")))
#else
#define VX_API
#endif
