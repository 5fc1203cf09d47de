#version 300 es
void main() { float a[3] = float[](1, 2, 3); gl_Position = vec4(a[0]); }
