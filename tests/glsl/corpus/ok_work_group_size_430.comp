#version 430
layout(local_size_x = 8, local_size_y = 8) in;
layout(std140, binding = 1) buffer Counts { uint counts[]; };
void main() {
    uint i = gl_LocalInvocationIndex + gl_WorkGroupID.x * gl_WorkGroupSize.x * gl_WorkGroupSize.y;
    counts[i] = gl_NumWorkGroups.x + gl_LocalInvocationID.y;
}
