// GL enum names for messages, and primitive-mode names.
#pragma once
#include <stdint.h>

// The GL name of an enum value ("GL_MODELVIEW"); an unknown value is formatted as "0x%x" into
// a buffer of the calling thread, valid until that thread's next miss.
const char *_vorn_lookup_enum_name(uint32_t value);
// "GL_POINTS" ... "GL_PATCHES" for modes 0-14, "outside begin/end" (15), "unknown state" (16),
// "invalid mode" above.
const char *_vorn_primitive_name(uint32_t mode);
// Short form used in messages: enum_name(value).
inline const char *enum_name(uint32_t value) { return _vorn_lookup_enum_name(value); }
