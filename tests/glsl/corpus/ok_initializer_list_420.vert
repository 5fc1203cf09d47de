#version 420
struct light { vec3 direction; float strength; };
const float weights[] = { 0.25, 0.5, 0.25 };
uniform float scale;
in vec4 position;
void main() {
    light l = { vec3(0.0, 1.0, 0.0), scale };
    mat2 m = { { 1.0, 0.0 }, { 0.0, scale } };
    gl_Position = position * (weights[1] + l.strength + m[1][1]);
}
