#version 130
uniform int count;
out vec4 colour;
void main() {
    float sum = 0.0;
    int i = 0;
    do {
        i++;
        if (i == 2) continue;
        sum += 1.0;
    } while (i < count);
    for (int k = 0; k < count; k++) {
        switch (k) {
        case 1: continue;
        default: sum += 0.5;
        }
    }
    colour = vec4(sum);
}
