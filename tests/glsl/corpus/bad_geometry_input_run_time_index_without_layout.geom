#version 150
layout(triangle_strip, max_vertices = 3) out;
uniform int k;
void main() {
    gl_Position = gl_in[k].gl_Position;
    EmitVertex();
}
