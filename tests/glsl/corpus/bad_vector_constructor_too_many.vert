#version 330
in vec4 p;
void main() { gl_Position = vec4(vec2(p.x, p.y, p.z), 0.0, 1.0); }
