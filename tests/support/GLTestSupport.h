#pragma once
// GL tests run on a real headless context. Where the machine cannot make
// one they skip and say why; the test command sets VX_REQUIRE_GL, so there
// a missing context fails instead of passing quietly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/opengl/HeadlessContext.h"

namespace vxtest {

inline bool GLRequired() {
    const char* v = std::getenv("VX_REQUIRE_GL");
    return v != nullptr && *v != '\0' && *v != '0';
}

}  // namespace vxtest

// Makes `ctx` (a std::unique_ptr<headlessgl::Context>) current, or skips
// (fails where GL is required) with the reason.
#define VX_MAKE_GL_CONTEXT(ctx, ...)                                                          \
    do {                                                                                      \
        ctx = std::make_unique<headlessgl::Context>(__VA_ARGS__);                             \
        if (!ctx->Ok()) {                                                                     \
            if (vxtest::GLRequired()) FAIL() << "no headless OpenGL context: " << ctx->Why(); \
            GTEST_SKIP() << "no headless OpenGL context: " << ctx->Why();                     \
        }                                                                                     \
    } while (0)
