// Test doubles for dispatch entries (each records its slot and its arguments) and stub lookup.
#pragma once
#include <mutex>
#include <type_traits>
#include <vector>

#include "dispatch/dispatch.h"
#include "dispatch/dispatch_accessors.h"

// One argument as received: arithmetic values as double (exact for every GL type used in
// the tests), pointers as they came.
struct recorded_arg {
    double v = 0;
    const void *p = nullptr;
    bool operator==(const recorded_arg &) const = default;
};

struct recorded_call {
    int slot;
    std::vector<recorded_arg> args;
    const void *table;  // the calling thread's current table at the time of the call
};

inline std::mutex recorded_mutex;
inline std::vector<recorded_call> recorded_calls;

template <class T>
recorded_arg record_arg(T value) {
    if constexpr (std::is_pointer_v<T>) return {0, reinterpret_cast<const void *>(value)};
    else return {static_cast<double>(value), nullptr};
}

// What a recorder of a function with a result returns.
template <class R>
struct recorder_result {
    static inline R value{};
};
template <>
struct recorder_result<void> {};

template <int Slot, class Fn>
struct recorder;
template <int Slot, class R, class... A>
struct recorder<Slot, R (*)(A...)> : recorder_result<R> {
    static R GLAPIENTRY call(A... a) {
        std::lock_guard<std::mutex> guard(recorded_mutex);
        recorded_calls.push_back({Slot, {record_arg(a)...}, dispatch_current_table()});
        if constexpr (!std::is_void_v<R>) return recorder_result<R>::value;
    }
};

// Stores the recorder of gl<Name> into the table through its accessor.
#define RECORD_SLOT(table, Name) \
    dispatch_set_##Name(table, &recorder<DISPATCH_SLOT_##Name, dispatch_fn_##Name>::call)
#define RECORDER_OF(Name) (&recorder<DISPATCH_SLOT_##Name, dispatch_fn_##Name>::call)

inline std::vector<recorded_call> take_calls() {
    std::lock_guard<std::mutex> guard(recorded_mutex);
    std::vector<recorded_call> calls;
    calls.swap(recorded_calls);
    return calls;
}

inline std::vector<recorded_arg> values(std::initializer_list<double> v) {
    std::vector<recorded_arg> out;
    for (double d : v) out.push_back({d, nullptr});
    return out;
}

// The stub that procedure lookup gives for a name, as the function type of its slot.
template <class Fn>
Fn stub(const char *name) {
    return reinterpret_cast<Fn>(dispatch_get_proc_address(name));
}
