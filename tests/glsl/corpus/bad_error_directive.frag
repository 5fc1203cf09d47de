#version 330
#error this shader is not finished
out vec4 color;
void main() { color = vec4(1.0); }
