#version 130
attribute vec4 colour;
void main() { gl_FragColor = colour; }
