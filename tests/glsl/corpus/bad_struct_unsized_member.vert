#version 430
struct S { float a[]; };
void main() { gl_Position = vec4(1.0); }
