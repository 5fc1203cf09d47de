#version 130
void store(out float x) { x = 1.0; }
void main() {
    store(2.0);
    gl_Position = vec4(0.0);
}
