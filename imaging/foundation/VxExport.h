#pragma once
// The one export macro: libtintora.so is built with hidden visibility, and
// only what carries VX_API is part of its interface.
#if defined(__GNUC__) || defined(__clang__)
#define VX_API __attribute__((visibility("default")))
#else
#define VX_API
#endif

#include "imaging/foundation/VxVersion.h"

// Every declaration of the library sits in an inline namespace named after
// its major and minor version: source spellings stay unchanged, while a
// program built against one version cannot silently bind to another's
// symbols (the link fails naming the versioned symbol). The version script
// of libtintora.so exports only this namespace.
#define VX_NAMESPACE_CAT2(a, b, c, d) a##b##c##d
#define VX_NAMESPACE_CAT(a, b, c, d) VX_NAMESPACE_CAT2(a, b, c, d)
#ifndef VX_NAMESPACE
#define VX_NAMESPACE VX_NAMESPACE_CAT(tintora_v, VX_VERSION_MAJOR, _, VX_VERSION_MINOR)
#endif
#define VX_NAMESPACE_BEGIN inline namespace VX_NAMESPACE {
#define VX_NAMESPACE_END }
