// The GL functions the demo calls, fetched by name as a program fetches them, with the types
// and enums of the headers generated from the Khronos registry.
#pragma once
#include "gl/vorn_gl.h"
#include "gl/vorn_wgl.h"

// One row per function: its name without the gl prefix and the same name in capitals, which
// names its registry type PFNGL<NAME>PROC.
#define DEMO_GL_FUNCTIONS(X)                                                                                    \
    X(ActiveTexture, ACTIVETEXTURE) X(AttachShader, ATTACHSHADER) X(Begin, BEGIN)                              \
    X(BindAttribLocation, BINDATTRIBLOCATION) X(BindBuffer, BINDBUFFER) X(BindFramebuffer, BINDFRAMEBUFFER)     \
    X(BindRenderbuffer, BINDRENDERBUFFER) X(BindTexture, BINDTEXTURE) X(BindVertexArray, BINDVERTEXARRAY)       \
    X(BlendFunc, BLENDFUNC) X(BufferData, BUFFERDATA) X(CallList, CALLLIST)                                    \
    X(CheckFramebufferStatus, CHECKFRAMEBUFFERSTATUS) X(Clear, CLEAR) X(ClearColor, CLEARCOLOR)                 \
    X(Color3f, COLOR3F) X(CompileShader, COMPILESHADER) X(CreateProgram, CREATEPROGRAM)                        \
    X(CreateShader, CREATESHADER) X(DeleteBuffers, DELETEBUFFERS) X(DeleteFramebuffers, DELETEFRAMEBUFFERS)     \
    X(DeleteLists, DELETELISTS) X(DeleteProgram, DELETEPROGRAM) X(DeleteRenderbuffers, DELETERENDERBUFFERS)     \
    X(DeleteShader, DELETESHADER) X(DeleteTextures, DELETETEXTURES) X(DeleteVertexArrays, DELETEVERTEXARRAYS)  \
    X(Disable, DISABLE) X(DrawArrays, DRAWARRAYS) X(DrawArraysInstanced, DRAWARRAYSINSTANCED)                  \
    X(DrawElements, DRAWELEMENTS) X(Enable, ENABLE) X(EnableVertexAttribArray, ENABLEVERTEXATTRIBARRAY)        \
    X(End, END) X(EndList, ENDLIST) X(Finish, FINISH) X(FramebufferRenderbuffer, FRAMEBUFFERRENDERBUFFER)       \
    X(FramebufferTexture2D, FRAMEBUFFERTEXTURE2D) X(Frustum, FRUSTUM) X(GenBuffers, GENBUFFERS)                \
    X(GenerateMipmap, GENERATEMIPMAP) X(GenFramebuffers, GENFRAMEBUFFERS) X(GenLists, GENLISTS)                \
    X(GenRenderbuffers, GENRENDERBUFFERS) X(GenTextures, GENTEXTURES) X(GenVertexArrays, GENVERTEXARRAYS)      \
    X(GetError, GETERROR) X(GetProgramInfoLog, GETPROGRAMINFOLOG) X(GetProgramiv, GETPROGRAMIV)                \
    X(GetShaderInfoLog, GETSHADERINFOLOG) X(GetShaderiv, GETSHADERIV) X(GetString, GETSTRING)                  \
    X(GetUniformLocation, GETUNIFORMLOCATION) X(LightModelfv, LIGHTMODELFV) X(Lightfv, LIGHTFV)                \
    X(LinkProgram, LINKPROGRAM) X(LoadIdentity, LOADIDENTITY) X(Materialf, MATERIALF)                          \
    X(Materialfv, MATERIALFV) X(MatrixMode, MATRIXMODE) X(NewList, NEWLIST) X(Normal3f, NORMAL3F)              \
    X(Ortho, ORTHO) X(PixelStorei, PIXELSTOREI) X(PopMatrix, POPMATRIX) X(PushMatrix, PUSHMATRIX)              \
    X(ReadPixels, READPIXELS) X(RenderbufferStorage, RENDERBUFFERSTORAGE) X(Rotatef, ROTATEF)                  \
    X(Scalef, SCALEF) X(ShaderSource, SHADERSOURCE) X(TexCoord2f, TEXCOORD2F) X(TexEnvi, TEXENVI)              \
    X(TexImage2D, TEXIMAGE2D) X(TexParameteri, TEXPARAMETERI) X(Translatef, TRANSLATEF)                        \
    X(Uniform1f, UNIFORM1F) X(Uniform1i, UNIFORM1I) X(Uniform2f, UNIFORM2F) X(Uniform3f, UNIFORM3F)            \
    X(Uniform4f, UNIFORM4F)                                                                                    \
    X(UniformMatrix4fv, UNIFORMMATRIX4FV) X(UseProgram, USEPROGRAM) X(Vertex2f, VERTEX2F)                      \
    X(Vertex3f, VERTEX3F) X(VertexAttribDivisor, VERTEXATTRIBDIVISOR)                                          \
    X(VertexAttribPointer, VERTEXATTRIBPOINTER) X(Viewport, VIEWPORT)

// Holds the GL entry points as typed pointers, with one member generated for each row of the list
// above. demo_window::make_context expands the same list to look the names up, so a new row adds
// both the member and its fetch. The pointers start null and are usable only after make_context
// has returned true, while that context is current; run_scene therefore declares a fresh table for
// each scene. One missing name makes make_context return false, so every row must resolve in all
// three context kinds: glBegin is looked up in the core and ES contexts too.
struct gl_api {
// The preprocessor cannot change case, which is why each row carries its name twice: X(BindBuffer,
// BINDBUFFER) becomes "PFNGLBINDBUFFERPROC BindBuffer = nullptr;". A slip in the capitals usually
// stops the build with an unknown type, while a slip in the mixed-case name shows up only at run
// time, when the look-up by name returns null.
#define DEMO_GL_MEMBER(name, upper) PFNGL##upper##PROC name = nullptr;
    // Each expansion ends in its own semicolon, so none follows the list here. Only the helper
    // macro is undefined afterwards; the list itself has to stay defined for the fetch in
    // demo_window.cpp.
    DEMO_GL_FUNCTIONS(DEMO_GL_MEMBER)
#undef DEMO_GL_MEMBER
};
