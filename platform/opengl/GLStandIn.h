#pragma once
// Test controls of the OpenGL stand-in: which context is current, what it
// reports, which entry points the "driver" offers, and a record of calls.
#include <string>
#include <vector>

#include "platform/opengl/GL.h"

namespace glstandin
{

// Context 0 means none is current; other ids name distinct contexts.
void SetCurrentContext(unsigned id);
unsigned GetCurrentContextId();

// Extension, vendor, renderer and version strings of every context.
void SetExtensions(const char* extensions);
void SetVersion(const char* version);

// Entry points glXGetProcAddress resolves. By default none is offered.
void OfferProc(const char* name, bool offered = true);

// Every call into the stand-in, in order ("glGetString(GL_EXTENSIONS)",
// "glFogCoordfEXT(0.5)", ...).
std::vector<std::string> Calls();
void ClearCalls();

// Back to no context, no extensions, nothing offered, no calls.
void Reset();

}  // namespace glstandin
