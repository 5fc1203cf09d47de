#version 130
uniform sampler2D s[2];
uniform int i;
out vec4 c;
void main() {
    c = texture(s[i], vec2(0.0));
}
