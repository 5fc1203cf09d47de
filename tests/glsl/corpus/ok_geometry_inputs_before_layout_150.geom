#version 150
// Per-vertex inputs declared before the input layout take its size.
in vec4 colour[];
in float weight[];
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
out vec4 c;
uniform int first;
void main() {
    for (int i = 0; i < min(colour.length(), gl_in.length()); i++) {
        c = colour[(first + i) % 3] * weight[i];
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
