#version 330
uniform vec4 offset;
invariant offset;
void main() { gl_Position = offset; }
