#version 330
uniform float u;
void set(out float x) { x = 1.0; }
void main() { set(u); gl_Position = vec4(u); }
