// The GL dispatch layer's public interface: everything other subsystems use.
//
//   dispatch_table.h  the table record and slot-space constants
//   current.h         current context and table per thread, fast reads
//   noop.h            no-op entries and tables, the no-op handler
//   registry.h        name registry, remap pass, procedure lookup
//   stubs.h           icd_proc_table
//   install.h         execute, loopback and immediate-mode installers (context-free forms)
//   install_context.h the installers on a gl_context_record (includes vorn/main/context.h)
// Included separately where needed (large, generated into the build tree):
//   dispatch/dispatch_accessors.h (generated)  dispatch_set_<Name>/dispatch_get_<Name>
//   dispatch/dispatch_protos.h (generated)     prototypes of _vorn_<Name> and loopback_<Name>
//   dispatch/immediate_positions.h (generated) immediate_entry_table positions and setters
#pragma once
#include "dispatch/current.h"
#include "dispatch/dispatch_table.h"
#include "dispatch/install.h"
#include "dispatch/noop.h"
#include "dispatch/registry.h"
#include "dispatch/stubs.h"
