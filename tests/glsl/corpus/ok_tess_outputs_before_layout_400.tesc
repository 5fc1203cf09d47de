#version 400
out vec4 pos[];
layout(vertices = 4) out;
void main() {
    pos[gl_InvocationID] = gl_in[gl_InvocationID].gl_Position * float(pos.length());
    gl_TessLevelOuter[0] = 1.0;
}
