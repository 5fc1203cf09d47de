#version 330
layout(bogus_qualifier) in vec4 position;
void main() { gl_Position = position; }
