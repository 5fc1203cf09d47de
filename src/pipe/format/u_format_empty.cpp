// Empty routines of the formats that nothing in the pipe formats converts.
#include "pipe/format/u_format_special.h"

// All six slots have empty bodies, so a call returns at once, reads neither image and leaves the
// destination as it was. There is no return value or error to tell the caller, so its buffer must
// not be taken as converted pixels.
void util_empty_ops::unpack_rgba_8unorm(uint8_t *, unsigned, const uint8_t *, unsigned, unsigned,
                                        unsigned) {}
void util_empty_ops::pack_rgba_8unorm(uint8_t *, unsigned, const uint8_t *, unsigned, unsigned,
                                      unsigned) {}
void util_empty_ops::fetch_rgba_8unorm(uint8_t *, const uint8_t *, unsigned, unsigned) {}
void util_empty_ops::unpack_rgba_float(float *, unsigned, const uint8_t *, unsigned, unsigned,
                                       unsigned) {}
void util_empty_ops::pack_rgba_float(uint8_t *, unsigned, const float *, unsigned, unsigned,
                                     unsigned) {}
void util_empty_ops::fetch_rgba_float(float *, const uint8_t *, unsigned, unsigned) {}
