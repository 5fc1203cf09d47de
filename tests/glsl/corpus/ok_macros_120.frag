#version 120
#define SCALE(x) ((x) * 2.0)
#define CHANNELS 4
#if CHANNELS == 4 && defined(SCALE)
uniform vec4 tint;
#else
#error wrong channel count
#endif
void main() {
    gl_FragColor = SCALE(tint);
}
