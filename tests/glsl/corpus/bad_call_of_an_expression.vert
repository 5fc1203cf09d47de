#version 130
uniform float a, b;
void main() {
    gl_Position = vec4((a + b)(1.0));
}
