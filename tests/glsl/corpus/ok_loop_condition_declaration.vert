#version 130
uniform int n;
void main() {
    int i = 0;
    while (bool more = i < n) {
        i++;
    }
    for (int k = 0; bool again = k < 2; k++) {
        i += k;
    }
    gl_Position = vec4(float(i));
}
