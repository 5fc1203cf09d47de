#version 310 es
uniform mat2 blend[3][2];
uniform int pick;
out vec2 p;
void main() {
    vec2 corners[2][2] = vec2[2][2](vec2[2](vec2(0.0), vec2(1.0, 0.0)), vec2[2](vec2(0.0, 1.0), vec2(1.0)));
    p = blend[2][1] * corners[1][pick & 1];
    gl_Position = vec4(p, corners.length(), corners[0].length());
}
