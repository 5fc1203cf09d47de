#version 330
in in vec4 v;
out vec4 color;
void main() { color = v; }
