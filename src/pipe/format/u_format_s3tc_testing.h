// Test hook of the S3TC loader: back to the state of a fresh process.
#pragma once

void util_format_s3tc_test_reset();
