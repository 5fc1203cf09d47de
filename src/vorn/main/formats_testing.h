// Test hooks of the array-format lookup.
#pragma once

// The next build of the lookup fails as if out of memory.
void _vorn_format_lookup_test_fail_next_build();
// Drops the built lookup so that the next call builds it again.
void _vorn_format_lookup_test_reset();
