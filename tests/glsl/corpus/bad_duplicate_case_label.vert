#version 130
uniform int n;
void main() {
    switch (n) {
    case 1: gl_Position = vec4(1.0); break;
    case 1: gl_Position = vec4(2.0); break;
    }
}
