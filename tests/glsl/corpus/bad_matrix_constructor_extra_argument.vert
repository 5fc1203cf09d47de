#version 330
uniform mat2 m;
void main() { mat3 n = mat3(m, 1.0); gl_Position = vec4(n[0], 1.0); }
