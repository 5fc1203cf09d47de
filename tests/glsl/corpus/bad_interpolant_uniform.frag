#version 400
uniform vec4 u;
out vec4 result;
void main() { result = interpolateAtCentroid(u); }
