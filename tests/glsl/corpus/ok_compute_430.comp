#version 430
layout(local_size_x = 64) in;
layout(std140, binding = 0) buffer Data { float values[]; };
void main() {
    uint i = gl_GlobalInvocationID.x;
    values[i] = values[i] * 2.0;
}
