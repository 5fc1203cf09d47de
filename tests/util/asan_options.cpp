// Lets the tests see the heap refuse huge requests instead of stopping the program (the
// address sanitizer's and the thread sanitizer's defaults).
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}
// The same under the thread sanitizer.
extern "C" __attribute__((visibility("default"), used)) const char *__tsan_default_options() {
    return "allocator_may_return_null=1";
}
