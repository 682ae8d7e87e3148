#pragma once
// A headless OpenGL context for tests and the demo: EGL's surfaceless
// platform (no display needed) with a small pbuffer, OpenGL 4.5
// compatibility profile, which Mesa's llvmpipe provides on any machine.
#include <string>

namespace headlessgl {

class Context {
public:
    // Makes the context and makes it current on the calling thread. When
    // that cannot be done, Ok() is false and Why() says what was missing.
    explicit Context(int width = 64, int height = 64);
    ~Context() { Close(); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    bool Ok() const { return m_context != nullptr; }
    const std::string& Why() const { return m_why; }

    // Current on the calling thread again / no context current on it.
    bool MakeCurrent();
    static void ReleaseCurrent();

private:
    void Close();

    void* m_display = nullptr;
    void* m_context = nullptr;
    void* m_surface = nullptr;
    std::string m_why;
};

}  // namespace headlessgl
