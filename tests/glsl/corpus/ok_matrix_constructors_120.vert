#version 120
uniform mat4 model;
attribute vec3 normal;
varying vec3 shaded;
void main() {
    mat3 rotation = mat3(model);
    vec4 column = vec4(mat2(model));
    shaded = rotation * normal + column.xyz;
    gl_Position = model * vec4(normal, 1.0);
}
