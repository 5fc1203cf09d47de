// Performance monitors over the driver's own queries.
#pragma once

struct gl_driver_hooks;
struct st_tracker_context;

// Builds the context's counter groups from the driver's queries and turns the monitor
// extension on; false (nothing built) when the driver lists none.
bool st_perfmon_init(st_tracker_context *st);
void st_perfmon_release(st_tracker_context *st);
void st_install_perfmon_hooks(gl_driver_hooks *hooks);
