// Limits, shading-language version and extension flags from the pipe driver's capabilities,
// and the highest versions a driver could offer.
#pragma once
#include <stdint.h>

struct pipe_driver;
struct gl_limits;
struct gl_extensions;
struct st_config_options;

void st_init_limits(pipe_driver *driver, gl_limits *limits, gl_extensions *ext);
void st_init_extensions(pipe_driver *driver, gl_limits *limits, gl_extensions *ext,
                        const st_config_options *options, bool have_s3tc_library);
// major x 10 + minor, 0 when the API cannot be offered.
int32_t st_max_version_for_api(pipe_driver *driver, const st_config_options *options, uint32_t api);
