#version 130
uniform float w[3];
void main() {
    gl_Position = vec4(float(w.size()));
}
