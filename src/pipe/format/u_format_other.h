// Single-value conversions of the packed-float and derived-channel formats.
#pragma once
#include <stdint.h>

// Converts single channels or whole pixels between floats and packed bits; the r11g11b10 pair is
// built on the ufloat11 and ufloat10 functions, one call per channel.
uint32_t ufloat11_encode(float x);
uint32_t ufloat10_encode(float x);
float ufloat11_decode(uint32_t v);
float ufloat10_decode(uint32_t v);
uint32_t r11g11b10_encode(const float rgb[3]);
void r11g11b10_decode(uint32_t word, float rgb[3]);
uint32_t shared_exp_encode(const float rgb[3]);
void shared_exp_decode(uint32_t word, float rgb[3]);
uint8_t r8g8bx_blue_from_rg(int8_t r, int8_t g);
