#version 300 es
layout(location = 0) in vec4 position;
out highp vec2 uv;
void main() {
    uv = position.xy;
    gl_Position = position;
}
