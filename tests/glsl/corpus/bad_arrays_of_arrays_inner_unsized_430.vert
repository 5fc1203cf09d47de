#version 430
uniform float weights[2][];
void main() {
    gl_Position = vec4(weights[1][0]);
}
