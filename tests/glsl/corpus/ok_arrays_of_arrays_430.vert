#version 430
// Arrays of arrays without the extension: every form of writing the dimensions.
uniform float weights[2][3];
struct S { vec2 p[2][2]; };
uniform S s;
float sum(float a[2][3]) {
    float t = 0.0;
    for (int i = 0; i < a.length(); i++)
        for (int j = 0; j < a[i].length(); j++) t += a[i][j];
    return t;
}
void main() {
    float[3] rows[2] = float[2][3](float[3](1.0, 2.0, 3.0), float[3](4.0, 5.0, 6.0));
    float b[][3] = rows;
    gl_Position = vec4(sum(weights), sum(b), s.p[1][0]);
}
