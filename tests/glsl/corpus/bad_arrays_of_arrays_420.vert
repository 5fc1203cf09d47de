#version 420
uniform float weights[2][3];
void main() {
    gl_Position = vec4(weights[1][2]);
}
