#pragma once
// The OpenGL the drawing backend and the window are written against, decided here for both builds:
// OpenGL 3.3 core on the desktop, OpenGL ES 3.0 (WebGL 2) in the browser. The two take the same calls;
// their shading languages differ only in the first lines, which every GPU program gets from here.

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#endif

namespace platform {

struct GlContextKind {
    int major;
    int minor;
    bool es;           // OpenGL ES (the browser's WebGL 2) rather than desktop core profile
    const char* name;  // for messages
    // The version line of every GPU program, and on ES the default precisions after it.
    const char* glsl_version;
    const char* glsl_prelude;
};

#if defined(__EMSCRIPTEN__)
inline constexpr GlContextKind k_gl_context{3, 0, true, "OpenGL ES 3.0", "#version 300 es",
                                            "#version 300 es\nprecision highp float;\nprecision highp int;\n"};
#else
inline constexpr GlContextKind k_gl_context{3, 3, false, "OpenGL 3.3 core", "#version 330 core",
                                            "#version 330 core\n"};
#endif

}  // namespace platform
