// The reserved display-list names: lookup, reservation of a free run and release.
#include "vorn/main/dlist_names.h"

#include <stdlib.h>

#include <algorithm>

#include "vorn/main/hash.h"

namespace {

// Names a list can take: 1 .. kLastName (the name table marks its empty slots with 0).
constexpr GLuint kLastName = 0xFFFFFFFEu;

// The first range whose last name is at or above `name`.
uint32_t range_at_or_above(const gl_list_names *n, GLuint name) {
    const gl_list_name_range *begin = n->ranges, *end = begin + n->count;
    const auto *it = std::lower_bound(begin, end, name, [](const gl_list_name_range &r, GLuint v) { return r.last < v; });
    return static_cast<uint32_t>(it - begin);
}

[[nodiscard]] bool make_room(gl_list_names *n, uint32_t more) {
    if (n->count + uint64_t{more} <= n->capacity) return true;
    const uint64_t wanted = std::max<uint64_t>(8, uint64_t{n->capacity} * 2 + more);
    if (wanted > UINT32_MAX / sizeof(gl_list_name_range)) return false;
    void *grown = realloc(n->ranges, static_cast<size_t>(wanted) * sizeof(gl_list_name_range));
    if (grown == nullptr) return false;
    n->ranges = static_cast<gl_list_name_range *>(grown);
    n->capacity = static_cast<uint32_t>(wanted);
    return true;
}

void insert_at(gl_list_names *n, uint32_t at, gl_list_name_range r) {
    std::copy_backward(n->ranges + at, n->ranges + n->count, n->ranges + n->count + 1);
    n->ranges[at] = r;
    ++n->count;
}

struct stored_names {
    GLuint *names;
    uint32_t count;
};
void collect_name(GLuint name, void *, void *user_data) {
    auto *s = static_cast<stored_names *>(user_data);
    s->names[s->count++] = name;
}

// The first run of `count` names from 1 that no range and no stored name covers: the used
// names merged in order, O((ranges + stored lists) log) however wide the ranges are. False:
// out of memory.
[[nodiscard]] bool find_gap(const gl_list_names *n, gl_name_table *table, GLuint count, GLuint *first) {
    const GLuint entries = _vorn_HashNumEntries(table);
    stored_names s{static_cast<GLuint *>(malloc((entries != 0 ? entries : 1) * sizeof(GLuint))), 0};
    if (s.names == nullptr) return false;
    _vorn_HashForEachLocked(table, collect_name, &s);
    std::sort(s.names, s.names + s.count);
    uint64_t candidate = 1;  // the first name after everything used so far
    uint32_t i = 0, k = 0;
    *first = 0;
    for (;;) {
        // The next used span in name order: a range or a stored name.
        uint64_t used_first = uint64_t{kLastName} + 1, used_last = used_first;
        if (i < n->count && (k >= s.count || n->ranges[i].first <= s.names[k])) {
            used_first = n->ranges[i].first;
            used_last = n->ranges[i++].last;
        } else if (k < s.count) {
            used_first = used_last = s.names[k++];
        }
        if (used_first >= candidate + count) {
            if (candidate + count - 1 <= kLastName) *first = static_cast<GLuint>(candidate);
            break;
        }
        candidate = std::max(candidate, used_last + 1);
        if (used_first > kLastName) break;
    }
    free(s.names);
    return true;
}

}  // namespace

bool list_names_reserved(const gl_list_names *n, GLuint name) {
    const uint32_t at = range_at_or_above(n, name);
    return at < n->count && n->ranges[at].first <= name;
}

bool list_names_reserve(gl_list_names *n, gl_name_table *table, GLuint count, GLuint *first) {
    *first = 0;
    if (count == 0 || count > kLastName) return true;
    if (!make_room(n, 1)) return false;
    // Names above every name ever reserved or stored were never used: handed out upward in O(1).
    const GLuint highest = std::max(n->highest, table->highest_name);
    GLuint base = 0;
    if (kLastName - highest >= count) base = highest + 1;
    else if (!find_gap(n, table, count, &base)) return false;
    if (base == 0) return true;
    const GLuint last = base + (count - 1);
    insert_at(n, range_at_or_above(n, base), {base, last});
    n->highest = std::max(n->highest, last);
    *first = base;
    return true;
}

bool list_names_release(gl_list_names *n, GLuint first, GLuint last) {
    uint32_t at = range_at_or_above(n, first);
    if (at == n->count || n->ranges[at].first > last) return true;
    gl_list_name_range &r = n->ranges[at];
    if (r.first < first && r.last > last) {
        // Inside one range: it splits in two.
        if (!make_room(n, 1)) return false;
        const gl_list_name_range tail{last + 1, n->ranges[at].last};
        n->ranges[at].last = first - 1;
        insert_at(n, at + 1, tail);
        return true;
    }
    if (r.first < first) {
        r.last = first - 1;
        ++at;
    }
    // Ranges wholly inside go; one reaching past the end keeps its tail.
    uint32_t end = at;
    while (end < n->count && n->ranges[end].last <= last) ++end;
    if (end < n->count && n->ranges[end].first <= last) n->ranges[end].first = last + 1;
    std::copy(n->ranges + end, n->ranges + n->count, n->ranges + at);
    n->count -= end - at;
    return true;
}

void list_names_free(gl_list_names *n) {
    free(n->ranges);
    *n = gl_list_names{};
}
