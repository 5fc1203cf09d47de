// Lets the tests see the heap refuse huge requests instead of stopping the program.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}
