// Builder set-up shared by the builder's own files and its tests.
#pragma once

#include "pipe/zirc/zirc_ureg.h"

// A builder with ranged_io given directly instead of asked of a driver.
ureg_builder *ureg_builder_create(uint32_t processor, bool ranged_io);
