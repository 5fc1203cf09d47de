#version 400
struct Light { vec3 dir; float k; };
const Light key = Light(vec3(0.0, -1.0, 0.0), 1);
const mat4 wide = mat4(mat3x2(1.0, 2.0, 3.0, 4.0, 5.0, 6.0));
const float folded = sin(0.0) + float(ivec2(2, 3).y);
uniform mat2 m2;
uniform mat3 m3;
uniform float s;
uniform int index;
in vec4 colour;
out vec4 result;

void bump(inout float x) { x += 1.0; }
void three(out int x) { x = 3; }

void main() {
    mat3 a = mat3(s);
    mat3 b = mat3(m2);
    mat2 c = mat2(m3);
    mat2x3 d = mat2x3(s, colour.xyz, vec2(s));
    vec4 e = vec4(m2);
    vec2 f = vec2(m3);
    float g[] = float[](1, s, 3);
    vec4 v = vec4(1.0, s, bvec2(true));
    bump(v[index]);
    float y;
    three(y);
    result = vec4(a[1] + b[2] + d[1], c[1][0]) + e + vec4(f, g[1], y) + v + wide[2] * key.k * folded;
}
