#version 420
layout(binding = 0) uniform vec4 tint;
out vec4 result;
void main() { result = tint; }
