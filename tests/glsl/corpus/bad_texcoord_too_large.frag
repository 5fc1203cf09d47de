#version 120
varying vec4 gl_TexCoord[64];
void main() { gl_FragColor = gl_TexCoord[0]; }
