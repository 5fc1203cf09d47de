// Open-addressing hash set and table: one probing core instantiated for both containers.
#include "util/open_hash.h"

#include <stdlib.h>
#include <string.h>

#include <type_traits>

#include "util/pool.h"

// Stores sets and tables of pointer keys in flat slot arrays, using one group of templates behind
// thin public functions. Lookup, insertion and the refill after a rehash all follow the same probe
// sequence, derived from a key's hash, so each slot keeps that hash beside its key. Insertion
// alone replaces the array, by loading a row of this size table, while removal only marks a slot.
// In each row the slot count exceeds the live limit, which normally leaves a free slot to stop a
// search. An entry pointer stays usable only until an insertion rehashes.
const open_hash_size_row open_hash_size_table[open_hash_size_rows] = {
    {2u, 5u, 3u},
    {4u, 7u, 5u},
    {8u, 13u, 11u},
    {16u, 19u, 17u},
    {32u, 43u, 41u},
    {64u, 73u, 71u},
    {128u, 151u, 149u},
    {256u, 283u, 281u},
    {512u, 571u, 569u},
    {1024u, 1153u, 1151u},
    {2048u, 2269u, 2267u},
    {4096u, 4519u, 4517u},
    {8192u, 9013u, 9011u},
    {16384u, 18043u, 18041u},
    {32768u, 36109u, 36107u},
    {65536u, 72091u, 72089u},
    {131072u, 144409u, 144407u},
    {262144u, 288361u, 288359u},
    {524288u, 576883u, 576881u},
    {1048576u, 1153459u, 1153457u},
    {2097152u, 2307163u, 2307161u},
    {4194304u, 4613893u, 4613891u},
    {8388608u, 9227641u, 9227639u},
    {16777216u, 18455029u, 18455027u},
    {33554432u, 36911011u, 36911009u},
    {67108864u, 73819861u, 73819859u},
    {134217728u, 147639589u, 147639587u},
    {268435456u, 295279081u, 295279079u},
    {536870912u, 590559793u, 590559791u},
    {1073741824u, 1181116273u, 1181116271u},
    {2147483648u, 2362232233u, 2362232231u},
};

namespace {

// Only the addresses of these two words matter: a slot whose key holds one of them is deleted.
const uint32_t set_deleted_word = 0;
const uint32_t table_deleted_word = 0;

}  // namespace

const void *const open_hash_set_deleted_marker = &set_deleted_word;

namespace {

// What differs between the two containers: the deleted marker and the data field.
const void *deleted_key_of(const open_hash_set *) { return open_hash_set_deleted_marker; }
// The marker is read from the table at each test, so what a slot means depends on the field's
// present value.
const void *deleted_key_of(const open_hash_table *t) { return t->deleted_key; }
// A set slot has no data field; overload resolution picks this empty form, so insert can serve
// both containers.
void store_data(open_hash_set_entry *, void *) {}
void store_data(open_hash_table_entry *e, void *data) { e->data = data; }

// The decltype keeps e out of template deduction, so C comes from c alone. It also names the
// field's declared type, which is why a const container still hands out writable entries.
template <class C> bool is_present(const C *c, const decltype(c->table) e) {
    return e->key != nullptr && e->key != deleted_key_of(c);
}

// Probe sequence: start at h mod size, step 1 + h mod rehash, until back at the start. The
// step never reaches size, and size is prime, so one cycle visits every slot once.
template <class C> class probe {
public:
    // With hash 13 and the row {2, 5, 3}, the start is 13 mod 5 = 3 and the step is 1 + 13 mod 3 =
    // 2, so the slots visited are 3, 0, 2, 4, 1.
    probe(const C *c, uint32_t hash)
        : size_(c->size), step_(1 + hash % c->rehash), start_(hash % c->size), i_(start_) {}
    uint32_t index() const { return i_; }
    bool advance() {
        // In the last row a sum of index and step can pass 4294967295; wrapping before the modulus
        // would break the cycle.
        i_ = static_cast<uint32_t>((uint64_t(i_) + step_) % size_);  // may exceed 32 bits
        return i_ != start_;
    }

private:
    uint32_t size_, step_, start_, i_;
};

template <class C> auto search(const C *c, uint32_t hash, const void *key) -> decltype(c->table) {
    if (key == nullptr || key == deleted_key_of(c)) return nullptr;
    probe<C> p(c, hash);
    do {
        auto *e = &c->table[p.index()];
        // A never-used slot ends the search: an insertion of this key would have stopped here at
        // the latest. Deleted slots don't end it, since the key may lie beyond them.
        if (e->key == nullptr) return nullptr;
        // The marker test comes first because a deleted slot keeps its old hash, and the stored
        // hashes are compared before the costlier call. The sought key is the first argument, the
        // stored one the second.
        if (e->key != deleted_key_of(c) && e->hash == hash && c->key_equals_function(key, e->key))
            return e;
    } while (p.advance());
    return nullptr;
}

template <class C> using entry_of = std::remove_pointer_t<decltype(C::table)>;

// Places a key known to be absent into a fresh array (no deleted slots): the first free slot.
template <class C> void place(C *c, const entry_of<C> &old) {
    // Uses the stored hash and never calls the hash function, so a table created without one can
    // still be rehashed.
    probe<C> p(c, old.hash);
    do {
        auto *e = &c->table[p.index()];
        if (e->key == nullptr) {
            *e = old;
            ++c->entries;
            return;
        }
    } while (p.advance());
}

// Moves the live entries into a new array of the given row, which may be the current row to shed
// deleted slots. Past the last row, or when allocation fails, the container stays as it was and
// insert carries on in the old array.
template <class C> void rehash(C *c, uint32_t row) {
    if (row >= open_hash_size_rows) return;
    using entry = entry_of<C>;
    const open_hash_size_row &r = open_hash_size_table[row];
    auto *fresh = static_cast<entry *>(pool_zalloc_array(c, sizeof(entry), r.size));
    if (fresh == nullptr) return;
    entry *old = c->table;
    uint32_t old_size = c->size;
    // The new array and its moduli must be in place before the loop, because place probes through
    // c. The entry count restarts at 0 since place counts each entry again.
    c->table = fresh;
    c->size = r.size;
    c->rehash = r.rehash;
    c->max_entries = r.max_entries;
    c->size_index = row;
    c->entries = 0;
    c->deleted_entries = 0;
    for (uint32_t i = 0; i < old_size; ++i)
        if (is_present(c, &old[i])) place(c, old[i]);
    pool_free(old);
}

template <class C>
auto insert(C *c, uint32_t hash, const void *key, void *data) -> decltype(c->table) {
    // Null and the marker stand for free and deleted slots: they can't be stored.
    if (key == nullptr || key == deleted_key_of(c)) return nullptr;
    // From row 0 with 2 live entries, the next insertion moves to 7 slots and a limit of 4. With 1
    // live and 1 deleted it refills 5 slots instead. This runs before the key is looked up, so
    // replacing an existing key can rehash too.
    if (c->entries >= c->max_entries) rehash(c, c->size_index + 1);
    else if (c->entries + c->deleted_entries >= c->max_entries) rehash(c, c->size_index);

    decltype(c->table) place_at = nullptr;
    probe<C> p(c, hash);
    do {
        auto *e = &c->table[p.index()];
        if (e->key == nullptr) {
            if (place_at == nullptr) place_at = e;
            break;
        }
        if (e->key == deleted_key_of(c)) {
            // The first deleted slot is remembered but not filled yet: an equal key may sit
            // further along, and stopping here would store it twice.
            if (place_at == nullptr) place_at = e;
            // In a do-while loop this jumps to the condition, so the probe still advances.
            continue;
        }
        if (e->hash == hash && c->key_equals_function(key, e->key)) {
            // The stored pointer changes to the new, equal key, so the key passed last is the one
            // that must stay valid.
            e->key = key;
            store_data(e, data);
            return e;
        }
    } while (p.advance());

    // Reached with null only when a full cycle met neither a free nor a deleted slot, as can
    // happen once the array could not be replaced.
    if (place_at == nullptr) return nullptr;
    // Must precede the write to key, which erases the sign that the slot was deleted.
    if (place_at->key == deleted_key_of(c)) --c->deleted_entries;
    place_at->hash = hash;
    place_at->key = key;
    store_data(place_at, data);
    ++c->entries;
    return place_at;
}

template <class C> void remove_entry(C *c, decltype(c->table) e) {
    // Ignoring a slot that is not live keeps a repeated removal from changing the counts twice.
    if (e == nullptr || !is_present(c, e)) return;
    // Setting null here would cut the probe sequences that pass through this slot and hide the
    // keys beyond it.
    e->key = deleted_key_of(c);
    --c->entries;
    ++c->deleted_entries;
}

template <class C> auto next_entry(const C *c, decltype(c->table) e) -> decltype(c->table) {
    // Null starts the walk; otherwise e must point into the current array. Removing e during a
    // walk is fine because nothing moves, but an insertion may free the array under it.
    uint32_t i = e == nullptr ? 0 : static_cast<uint32_t>(e - c->table) + 1;
    for (; i < c->size; ++i)
        if (is_present(c, &c->table[i])) return &c->table[i];
    return nullptr;
}

template <class C, class P>
auto random_entry(const C *c, P predicate) -> decltype(c->table) {
    if (c->entries == 0) return nullptr;
    // Scans from a random slot and wraps round: with 5 slots and start 3 the order is 3, 4, 0, 1,
    // 2. Null means that no live entry satisfied the predicate.
    uint32_t start = static_cast<uint32_t>(rand()) % c->size;
    for (uint32_t n = 0; n < c->size; ++n) {
        uint32_t i = start + n < c->size ? start + n : start + n - c->size;
        auto *e = &c->table[i];
        if (is_present(c, e) && (predicate == nullptr || predicate(e))) return e;
    }
    return nullptr;
}

// Common set-up of a new container record: row 0 and its zero-filled slot array.
template <class C> bool init_slots(C *c) {
    using entry = entry_of<C>;
    const open_hash_size_row &r = open_hash_size_table[0];
    c->table = static_cast<entry *>(pool_zalloc_array(c, sizeof(entry), r.size));
    if (c->table == nullptr) return false;
    c->size = r.size;
    c->rehash = r.rehash;
    c->max_entries = r.max_entries;
    c->size_index = 0;
    c->entries = 0;
    c->deleted_entries = 0;
    return true;
}

// The callback sees each live entry while the container is still allocated, so it can release the
// key or data that the container does not own.
template <class C, class F> void destroy(C *c, F callback) {
    if (c == nullptr) return;
    if (callback != nullptr)
        for (uint32_t i = 0; i < c->size; ++i)
            if (is_present(c, &c->table[i])) callback(&c->table[i]);
    pool_free(c);  // the slot array goes with it as a child
}

template <class C> bool can_hash(const C *c) { return c->key_hash_function != nullptr; }

}  // namespace

// Sets.

open_hash_set *open_hash_set_create(open_hash_key_hash_fn key_hash) {
    auto *s = static_cast<open_hash_set *>(pool_zalloc(nullptr, sizeof(open_hash_set)));
    if (s == nullptr) return nullptr;
    s->key_hash_function = key_hash;
    s->key_equals_function = keys_equal_pointer;
    if (!init_slots(s)) {
        pool_free(s);
        return nullptr;
    }
    return s;
}

void open_hash_set_destroy(open_hash_set *set, void (*callback)(open_hash_set_entry *entry)) {
    destroy(set, callback);
}

open_hash_set_entry *open_hash_set_search(const open_hash_set *set, const void *key) {
    if (!can_hash(set)) return nullptr;
    return search(set, set->key_hash_function(key), key);
}

// The hash must be the one the key was added with: a different value starts the probe elsewhere
// and fails the stored-hash test.
open_hash_set_entry *open_hash_set_search_hashed(const open_hash_set *set, uint32_t hash,
                                                 const void *key) {
    return search(set, hash, key);
}

// An equal key already present yields its existing entry, so the result alone doesn't tell whether
// the set grew.
open_hash_set_entry *open_hash_set_add(open_hash_set *set, const void *key) {
    if (!can_hash(set)) return nullptr;
    return insert(set, set->key_hash_function(key), key, nullptr);
}

open_hash_set_entry *open_hash_set_add_hashed(open_hash_set *set, uint32_t hash, const void *key) {
    return insert(set, hash, key, nullptr);
}

void open_hash_set_remove_entry(open_hash_set *set, open_hash_set_entry *entry) {
    remove_entry(set, entry);
}

open_hash_set_entry *open_hash_set_next_entry(const open_hash_set *set, open_hash_set_entry *entry) {
    return next_entry(set, entry);
}

open_hash_set_entry *open_hash_set_random_entry(const open_hash_set *set,
                                                bool (*predicate)(open_hash_set_entry *entry)) {
    return random_entry(set, predicate);
}

// Tables.

open_hash_table *open_hash_table_create(const void *parent, open_hash_key_hash_fn key_hash,
                                        open_hash_key_equal_fn key_equal) {
    auto *t = static_cast<open_hash_table *>(pool_zalloc(parent, sizeof(open_hash_table)));
    if (t == nullptr) return nullptr;
    t->key_hash_function = key_hash;
    t->key_equals_function = key_equal;
    t->deleted_key = &table_deleted_word;
    if (!init_slots(t)) {
        pool_free(t);
        return nullptr;
    }
    return t;
}

void open_hash_table_destroy(open_hash_table *table,
                             void (*callback)(open_hash_table_entry *entry)) {
    destroy(table, callback);
}

void open_hash_table_set_deleted_key(open_hash_table *table, const void *deleted_key) {
    // Slots already marked keep the former marker and would count as live after a change, hence
    // the need to call this before any insertion.
    table->deleted_key = deleted_key;
}

open_hash_table_entry *open_hash_table_search(const open_hash_table *table, const void *key) {
    if (!can_hash(table)) return nullptr;
    return search(table, table->key_hash_function(key), key);
}

open_hash_table_entry *open_hash_table_search_hashed(const open_hash_table *table, uint32_t hash,
                                                     const void *key) {
    return search(table, hash, key);
}

// For an equal key the former data pointer is overwritten without a callback; a caller that owns
// it has to fetch it first.
open_hash_table_entry *open_hash_table_insert(open_hash_table *table, const void *key, void *data) {
    if (!can_hash(table)) return nullptr;
    return insert(table, table->key_hash_function(key), key, data);
}

open_hash_table_entry *open_hash_table_insert_hashed(open_hash_table *table, uint32_t hash,
                                                     const void *key, void *data) {
    return insert(table, hash, key, data);
}

void open_hash_table_remove_entry(open_hash_table *table, open_hash_table_entry *entry) {
    remove_entry(table, entry);
}

open_hash_table_entry *open_hash_table_next_entry(const open_hash_table *table,
                                                  open_hash_table_entry *entry) {
    return next_entry(table, entry);
}

open_hash_table_entry *open_hash_table_random_entry(
    const open_hash_table *table, bool (*predicate)(open_hash_table_entry *entry)) {
    return random_entry(table, predicate);
}

// Hash and equality functions.

namespace {
constexpr uint32_t fnv1a_offset = 0x811c9dc5u;
constexpr uint32_t fnv1a_prime = 16777619u;
}  // namespace

// Takes the running hash, so data can be hashed in pieces: passing one call's result to the next
// equals hashing the joined bytes.
uint32_t fnv1a_hash_bytes(uint32_t hash, const void *data, size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * fnv1a_prime;
    return hash;
}

uint32_t fnv1a_hash_string(const void *key) {
    uint32_t hash = fnv1a_offset;
    // Reading as unsigned char keeps a byte such as 0xE9 at 233; a signed char would extend its
    // sign into the upper bits.
    for (const auto *p = static_cast<const unsigned char *>(key); *p != 0; ++p)
        hash = (hash ^ *p) * fnv1a_prime;
    return hash;
}

uint32_t fnv1a_hash_pointer(const void *key) {
    uint64_t v = reinterpret_cast<uintptr_t>(key);
    uint32_t hash = fnv1a_offset;
    // Feeds the address lowest byte first, always 8 bytes, so a 32-bit pointer adds four zero
    // bytes.
    for (int i = 0; i < 8; ++i) hash = (hash ^ static_cast<uint32_t>((v >> (8 * i)) & 0xFF)) * fnv1a_prime;
    return hash;
}

// The key must point to at least 8 readable bytes; it is the bytes that are hashed, not the
// pointer.
uint32_t fnv1a_hash_8_bytes(const void *key) { return fnv1a_hash_bytes(fnv1a_offset, key, 8); }

bool keys_equal_string(const void *a, const void *b) {
    return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}

bool keys_equal_pointer(const void *a, const void *b) { return a == b; }
