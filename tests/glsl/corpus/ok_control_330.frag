#version 330 core
in vec2 uv;
out vec4 color;
uniform int mode;
void main() {
    vec4 c = vec4(0.0);
    for (int i = 0; i < 4; i++) {
        if (i == mode) continue;
        c += vec4(float(i));
    }
    switch (mode) {
    case 0: c.r = 1.0; break;
    case 1:
    default: c.g = 1.0;
    }
    int n = 0;
    while (n < 3) n++;
    do { n--; } while (n > 0);
    color = c;
}
