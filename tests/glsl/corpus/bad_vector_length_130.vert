#version 130
uniform vec3 v;
void main() {
    gl_Position = vec4(float(v.length()));
}
