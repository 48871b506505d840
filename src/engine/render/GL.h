#pragma once
// The GL functions: through libepoxy on the desktop, straight from WebGL 2 (OpenGL ES 3.0) in
// the browser.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
