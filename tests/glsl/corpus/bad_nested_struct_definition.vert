#version 130
struct A { struct B { float x; } b; };
void main() { gl_Position = vec4(1.0); }
