#version 130
uniform float f;
void main() {
    gl_Position = vec4(f.x);
}
