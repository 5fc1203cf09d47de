#version 450
layout(std140, binding = 0) uniform Matrices {
    mat4 model;
    mat4 view_projection;
} matrices;
layout(location = 0) in vec3 position;
layout(location = 0) out VertexData {
    vec3 world;
} vs_out;
struct Light { vec3 direction; float intensity; };
const Light key = Light(vec3(0.0, -1.0, 0.0), 1.0);
void main() {
    vec4 world = matrices.model * vec4(position, 1.0);
    vs_out.world = world.xyz * key.intensity;
    gl_Position = matrices.view_projection * world;
}
