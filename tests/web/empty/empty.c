/* The yardstick page: a WebGL context, one plain quad drawn in the first frame, nothing else. */
#include <GLES2/gl2.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <stdio.h>

/* Draws a white quad on dark grey once and then stops its own loop. main must link the shaders
   into this variable before it registers the callback, because frame reads it later, after main
   has returned. */
static GLuint program;

static GLuint compile(GLenum kind, const char* text) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, NULL);
    glCompileShader(s);
    return s;
}

static void frame(void) {
    /* Corners in clip space, in the zigzag order a triangle strip needs. From -0.5 to 0.5 of a -1
       to 1 range, the quad covers the middle quarter of the canvas area. */
    static const float quad[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDeleteBuffers(1, &buffer);
    emscripten_cancel_main_loop();
}

int main(void) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = emscripten_webgl_create_context("#canvas", &attrs);
    if (gl <= 0) {
        printf("empty page: no WebGL context\n");
        return 1;
    }
    emscripten_webgl_make_context_current(gl);
    GLuint vs = compile(GL_VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }");
    GLuint fs = compile(GL_FRAGMENT_SHADER, "precision mediump float; void main() { gl_FragColor = vec4(1.0); }");
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    /* The binding takes effect only at link time, so it comes before the link; index 0 is the one
       frame enables. */
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}
