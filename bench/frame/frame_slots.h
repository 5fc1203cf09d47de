// frame_bench's clocks and its turn-taking in wall-clock slots (--slots): two runs on one processor.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "os/os.h"
#if !defined(_WIN32)
#include <time.h>
#endif

using clock_type = std::chrono::steady_clock;
inline double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Seconds the calling thread has run on a processor (user and system); under Wine in steps of
// the system's clock tick (10 ms), a few hundredths of a threads-scene run.
inline double thread_cpu_seconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
    auto ticks = [](const FILETIME &f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns ticks
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#endif
}

// --slots SECONDS,PHASE[,GAP]: two runs on one processor take turns. Time from the common
// origin (--start-at) is cut into slots of SECONDS; a run of phase p times its frames only in
// the slots k with k % 2 == p and sleeps through the others, so the two runs share the
// processor's speed of the same second while never running at once. Each timed loop has a
// window of its own, the same in both runs (its number in the run's order of loops fixes it):
// GAP seconds for the set-up before it (untimed, both runs at once), then --seconds of
// each run's slots. A frame starts only when the last ones say it ends before the slot does;
// one that ends later is not counted, and the slot records how far it ran into the other's.
// Every figure then comes from whole frames inside its run's own slots, and a "slots" line
// after it lists them per slot, for tools/paired_frame_bench.py to set slot k of one run
// against the adjacent slot of the other.
struct slot_plan {
    double slot = 0.0;  // seconds; 0: no slots
    int phase = 0;
    double gap = 1.0;
    clock_type::time_point origin;
    int loops = 0;  // timed loops begun
};
inline slot_plan slotting;

// One own slot of a timed loop: the frames that ended inside it and their seconds, how far
// past its end the last frame begun in it ran (0 when it ended inside), and the share of the
// time from its first frame to its last the thread ran on the processor (below 1, another
// process had it: the slot does not compare).
struct slot_entry {
    int64_t slot;
    int frames;
    double seconds, over, share;
};
// A timed loop's record: the first slot the run spent all of timing or asleep (before it, it
// was setting up, at once with the other run), the slot it left the loop in (from there on it
// sets up the next), its own slots, and how late its sleeps woke (summed and greatest, seconds).
struct slot_log {
    int64_t begin = 0, end = 0;
    std::vector<slot_entry> entries;
    double late_sum = 0.0, late_max = 0.0;
    int wakes = 0;
};

// floor(x) as an integer, held within +-1e15.
inline int64_t floor_int64(double x) {
    const double n = floor(x);
    return n < -1e15 ? int64_t(-1e15) : n > 1e15 ? int64_t(1e15) : static_cast<int64_t>(n);
}

// The turn-taking of one timed loop: wait() before an iteration, counted() after it.
class slot_turns {
  public:
    slot_turns(double budget, slot_log *log) : log_(log) {
        const int64_t pairs = std::max<int64_t>(1, floor_int64(ceil(budget / slotting.slot - 1e-9)));
        const int64_t gap = 2 * std::max<int64_t>(1, floor_int64(ceil(slotting.gap / (2.0 * slotting.slot) - 1e-9)));
        const int64_t first = int64_t(slotting.loops++) * (gap + 2 * pairs) + gap;
        last_ = first + 2 * pairs;
        log_->entries.clear();
        log_->late_sum = log_->late_max = 0.0;
        log_->wakes = 0;
        // The first slot whose whole length this run spends timing or asleep.
        log_->begin = sleep_to(first) ? first : slot_at(clock_type::now()) + 1;
        log_->end = log_->begin;
    }
    // The run sets up the next loop from the slot it leaves this one in.
    ~slot_turns() {
        close_slot();
        log_->end = std::min(last_, slot_at(clock_type::now()));
    }

    // Sleeps until an own slot of the window the next iteration is expected to fit in; the
    // first iteration of a slot always runs. False once the window is over (sleeping to its
    // end, so that the other run's last slot is its own as well).
    bool wait() {
        for (;;) {
            const clock_type::time_point now = clock_type::now();
            const int64_t k = slot_at(now);
            if (k >= last_) return close_slot();
            if (own(k)) {
                if (log_->entries.empty() || log_->entries.back().slot != k) {
                    close_slot();
                    log_->entries.push_back({k, 0, 0.0, 0.0, 1.0});
                    open_ = true, cpu0_ = thread_cpu_seconds(), wall0_ = clock_type::now();
                    return true;
                }
                if (std::chrono::duration<double>(slot_start(k + 1) - now).count() > estimate_) return true;
            }
            close_slot();
            const int64_t next = own(k + 1) ? k + 1 : k + 2;
            if (next >= last_) {
                sleep_to(last_);
                return false;
            }
            sleep_to(next);
        }
    }
    // After an iteration that took seconds, of which timed are its figure's: whether it ended
    // inside its slot (it counts).
    bool counted(double seconds, double timed) {
        estimate_ = 1.1 * std::max(seconds, previous_);
        previous_ = seconds;
        slot_entry &e = log_->entries.back();
        const double over = std::chrono::duration<double>(clock_type::now() - slot_start(e.slot + 1)).count();
        if (over > 0.0) {
            e.over = over;
            return false;
        }
        ++e.frames;
        e.seconds += timed;
        return true;
    }

  private:
    // Ends the running span of the last slot: its share of processor time. False.
    bool close_slot() {
        if (!open_) return false;
        open_ = false;
        const double wall = seconds_since(wall0_);
        if (wall > 0.0) log_->entries.back().share = (thread_cpu_seconds() - cpu0_) / wall;
        return false;
    }
    static bool own(int64_t k) { return ((k % 2) + 2) % 2 == slotting.phase; }
    static int64_t slot_at(clock_type::time_point t) {
        return floor_int64(std::chrono::duration<double>(t - slotting.origin).count() / slotting.slot);
    }
    static clock_type::time_point slot_start(int64_t k) {
        return slotting.origin + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(double(k) * slotting.slot));
    }
    // Sleeps to slot k's start when it is ahead (the other run has the processor meanwhile);
    // whether it was.
    bool sleep_to(int64_t k) {
        const clock_type::time_point t = slot_start(k);
        if (clock_type::now() >= t) return false;
        while (clock_type::now() < t) std::this_thread::sleep_until(t);
        const double late = seconds_since(t);
        log_->late_sum += late;
        log_->late_max = std::max(log_->late_max, late);
        ++log_->wakes;
        return true;
    }
    slot_log *log_;
    int64_t last_ = 0;
    bool open_ = false;  // a slot's span is running
    double cpu0_ = 0.0;
    clock_type::time_point wall0_;
    double estimate_ = 0.0, previous_ = 0.0;
};

// The figure of a slotted loop: seconds per counted frame, or, when no frame fitted a slot,
// per frame run (and a warning: the slots are too short for the scene).
inline double slotted_seconds(const slot_log &log, double all_seconds, int all_frames) {
    int frames = 0;
    double seconds = 0.0;
    for (const slot_entry &e : log.entries) frames += e.frames, seconds += e.seconds;
    if (frames > 0) return seconds / frames;
    fprintf(stderr, "frame_bench: no frame fitted a slot of %.3f s (frames of %.3f s)\n", slotting.slot,
            all_frames > 0 ? all_seconds / all_frames : 0.0);
    return all_frames > 0 ? all_seconds / all_frames : 0.0;
}

// --slots seconds,phase[,gap]; false when malformed.
inline bool parse_slots(const char *text) {
    double slot = 0.0, gap = slotting.gap;
    int phase = -1, n = 0;
    if (sscanf(text, "%lf,%d%n,%lf%n", &slot, &phase, &n, &gap, &n) < 2 || text[n] != 0) return false;
    if (!(slot >= 0.001 && slot <= 60.0) || (phase != 0 && phase != 1) || !(gap >= 0.0 && gap <= 600.0)) return false;
    slotting.slot = slot, slotting.phase = phase, slotting.gap = gap;
    return true;
}

// With --slots: the line listing a figure's own slots, "slot:frames:seconds:over:share" each.
inline void report_slots(const char *target, const char *label, const slot_log &log) {
    if (slotting.slot <= 0.0) return;
    printf("slots\t%s\t%s\tbegin %lld end %lld wake %.2f ms max %.2f ms\t", target, label, static_cast<long long>(log.begin),
           static_cast<long long>(log.end), log.wakes ? 1e3 * log.late_sum / log.wakes : 0.0, 1e3 * log.late_max);
    for (const slot_entry &e : log.entries)
        printf(" %lld:%d:%.6f:%.6f:%.3f", static_cast<long long>(e.slot), e.frames, e.seconds, e.over, e.share);
    printf("\n");
}
