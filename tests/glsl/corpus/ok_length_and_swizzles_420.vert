#version 420
uniform vec3 v;
uniform mat2x4 m;
uniform float f;
uniform float w[5];
uniform int i;
void main() {
    vec4 p = vec4(v.zyx, f.x);
    p[i] = float(v.length() + m.length() + w.length());
    gl_Position = p + m[1] * w[i] + vec4(f.rr, m[0][i], 1.0);
}
