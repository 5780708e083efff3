// libzip loaded at the first archive (zip_library.h), and each of its calls
// that the ZIP library makes defined here, forwarding to the loaded one. The
// definitions match the declarations of <zip.h>, so the compiler checks
// every signature against libzip's own.

#include "platform/zip/zip_library.h"

#include <zip.h>

#include <cstddef>

#include "common/library_calls.h"

namespace {

// The calls, in the order of the definitions below.
constexpr const char* CallNames[] = {
    "zip_close",
    "zip_compression_method_supported",
    "zip_delete",
    "zip_dir_add",
    "zip_discard",
    "zip_error_clear",
    "zip_error_code_system",
    "zip_error_code_zip",
    "zip_error_fini",
    "zip_error_init",
    "zip_error_set",
    "zip_error_strerror",
    "zip_error_to_data",
    "zip_fclose",
    "zip_file_add",
    "zip_file_get_external_attributes",
    "zip_file_rename",
    "zip_file_replace",
    "zip_file_set_dostime",
    "zip_file_set_external_attributes",
    "zip_fopen_index",
    "zip_fread",
    "zip_get_error",
    "zip_get_name",
    "zip_get_num_entries",
    "zip_open_from_source",
    "zip_register_cancel_callback_with_state",
    "zip_register_progress_callback_with_state",
    "zip_set_file_compression",
    "zip_source_free",
    "zip_source_function_create",
    "zip_source_seek_compute_offset",
    "zip_stat_index",
    "zip_stat_init",
    "zip_strerror",
};
// Counted from the list of names, so the table below grows with it: 35 names, slots 0 to 34. The
// slot numbers in the definitions are written by hand and don't follow. A name put in at position
// 3, say, moves zip_dir_add to slot 4 and every later call up by one, and each of their numbers
// must move too.
constexpr std::size_t CallCount = sizeof CallNames / sizeof CallNames[0];
// Slot i belongs to CallNames[i]. All slots start null, and the definitions below call through
// them without a test, so none may run before the table is filled. The addresses are kept without
// their types; each definition casts its slot back to the signature of its own call.
void* Calls[CallCount] = {};

}  // namespace

// Must have returned true before any zip_ call is made. That includes zip_error_init, the first
// call in ZipOpenHandle, which already goes through the table.
bool ZipLibraryLoaded(std::string& why) {
    // Built once, at the first call, and kept until the process ends; C++ guards this against two
    // threads arriving together. Later calls hand over the same object, so what it records carries
    // on from one call to the next.
    static LibraryCalls library{DOSFM_LIBZIP_SONAME, "libzip", CallNames, Calls, CallCount, false, {}};
    return LibraryCallsLoaded(library, why);
}

// The parameters keep short names of their own: only the types must match
// the library's declarations.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

// The compiler compares this line with <zip.h>, but neither the cast nor the slot number in the
// body. A wrong number still compiles and calls another function with these arguments, so check it
// against the position in CallNames: zip_close is first, slot 0.
int zip_close(zip_t *a) {
    return reinterpret_cast<int (*)(zip_t *a)>(Calls[0])(a);
}
int zip_compression_method_supported(zip_int32_t a, int b) {
    return reinterpret_cast<int (*)(zip_int32_t a, int b)>(Calls[1])(a, b);
}
int zip_delete(zip_t *a, zip_uint64_t b) {
    return reinterpret_cast<int (*)(zip_t *a, zip_uint64_t b)>(Calls[2])(a, b);
}
zip_int64_t zip_dir_add(zip_t *a, const char *b, zip_flags_t c) {
    return reinterpret_cast<zip_int64_t (*)(zip_t *a, const char *b, zip_flags_t c)>(Calls[3])(a, b, c);
}
// ZipHandle's destructor ends here, but only with an archive that zip_open_from_source gave it, so
// the table is filled by then.
void zip_discard(zip_t *a) {
    reinterpret_cast<void (*)(zip_t *a)>(Calls[4])(a);
}
void zip_error_clear(zip_t *a) {
    reinterpret_cast<void (*)(zip_t *a)>(Calls[5])(a);
}
int zip_error_code_system(const zip_error_t *a) {
    return reinterpret_cast<int (*)(const zip_error_t *a)>(Calls[6])(a);
}
int zip_error_code_zip(const zip_error_t *a) {
    return reinterpret_cast<int (*)(const zip_error_t *a)>(Calls[7])(a);
}
void zip_error_fini(zip_error_t *a) {
    reinterpret_cast<void (*)(zip_error_t *a)>(Calls[8])(a);
}
void zip_error_init(zip_error_t *a) {
    reinterpret_cast<void (*)(zip_error_t *a)>(Calls[9])(a);
}
void zip_error_set(zip_error_t *a, int b, int c) {
    reinterpret_cast<void (*)(zip_error_t *a, int b, int c)>(Calls[10])(a, b, c);
}
// The text belongs to the error object, so ZipOpenHandle copies it into its string before
// zip_error_fini.
const char *zip_error_strerror(zip_error_t *a) {
    return reinterpret_cast<const char * (*)(zip_error_t *a)>(Calls[11])(a);
}
zip_int64_t zip_error_to_data(const zip_error_t *a, void *b, zip_uint64_t c) {
    return reinterpret_cast<zip_int64_t (*)(const zip_error_t *a, void *b, zip_uint64_t c)>(Calls[12])(a, b, c);
}
int zip_fclose(zip_file_t *a) {
    return reinterpret_cast<int (*)(zip_file_t *a)>(Calls[13])(a);
}
zip_int64_t zip_file_add(zip_t *a, const char *b, zip_source_t *c, zip_flags_t d) {
    return reinterpret_cast<zip_int64_t (*)(zip_t *a, const char *b, zip_source_t *c, zip_flags_t d)>(Calls[14])(a, b, c, d);
}
int zip_file_get_external_attributes(zip_t *a, zip_uint64_t b, zip_flags_t c, zip_uint8_t *d, zip_uint32_t *e) {
    return reinterpret_cast<int (*)(zip_t *a, zip_uint64_t b, zip_flags_t c, zip_uint8_t *d, zip_uint32_t *e)>(Calls[15])(a, b, c, d, e);
}
int zip_file_rename(zip_t *a, zip_uint64_t b, const char *c, zip_flags_t d) {
    return reinterpret_cast<int (*)(zip_t *a, zip_uint64_t b, const char *c, zip_flags_t d)>(Calls[16])(a, b, c, d);
}
int zip_file_replace(zip_t *a, zip_uint64_t b, zip_source_t *c, zip_flags_t d) {
    return reinterpret_cast<int (*)(zip_t *a, zip_uint64_t b, zip_source_t *c, zip_flags_t d)>(Calls[17])(a, b, c, d);
}
int zip_file_set_dostime(zip_t *a, zip_uint64_t b, zip_uint16_t c, zip_uint16_t d, zip_flags_t e) {
    return reinterpret_cast<int (*)(zip_t *a, zip_uint64_t b, zip_uint16_t c, zip_uint16_t d, zip_flags_t e)>(Calls[18])(a, b, c, d, e);
}
int zip_file_set_external_attributes(zip_t *a, zip_uint64_t b, zip_flags_t c, zip_uint8_t d, zip_uint32_t e) {
    return reinterpret_cast<int (*)(zip_t *a, zip_uint64_t b, zip_flags_t c, zip_uint8_t d, zip_uint32_t e)>(Calls[19])(a, b, c, d, e);
}
zip_file_t *zip_fopen_index(zip_t *a, zip_uint64_t b, zip_flags_t c) {
    return reinterpret_cast<zip_file_t * (*)(zip_t *a, zip_uint64_t b, zip_flags_t c)>(Calls[20])(a, b, c);
}
// The result is signed and 64 bits wide: a byte count, or -1 on failure. A narrower type in the
// cast would cut it.
zip_int64_t zip_fread(zip_file_t *a, void *b, zip_uint64_t c) {
    return reinterpret_cast<zip_int64_t (*)(zip_file_t *a, void *b, zip_uint64_t c)>(Calls[21])(a, b, c);
}
zip_error_t *zip_get_error(zip_t *a) {
    return reinterpret_cast<zip_error_t * (*)(zip_t *a)>(Calls[22])(a);
}
// ZipReadCentral asks for each name twice, raw and strict, and compares the two; null means
// failure.
const char *zip_get_name(zip_t *a, zip_uint64_t b, zip_flags_t c) {
    return reinterpret_cast<const char * (*)(zip_t *a, zip_uint64_t b, zip_flags_t c)>(Calls[23])(a, b, c);
}
zip_int64_t zip_get_num_entries(zip_t *a, zip_flags_t b) {
    return reinterpret_cast<zip_int64_t (*)(zip_t *a, zip_flags_t b)>(Calls[24])(a, b);
}
// On success the archive takes the source over; on failure it stays the caller's, which is why
// ZipOpenHandle calls zip_source_free only then.
zip_t *zip_open_from_source(zip_source_t *a, int b, zip_error_t *c) {
    return reinterpret_cast<zip_t * (*)(zip_source_t *a, int b, zip_error_t *c)>(Calls[25])(a, b, c);
}
// The callbacks pass through unchanged, so libzip calls them directly. The third argument is the
// function that releases the state given as the fourth.
int zip_register_cancel_callback_with_state(zip_t *a, zip_cancel_callback b, void (*c)(void *), void *d) {
    return reinterpret_cast<int (*)(zip_t *a, zip_cancel_callback b, void (*c)(void *), void *d)>(Calls[26])(a, b, c, d);
}
int zip_register_progress_callback_with_state(zip_t *a, double b, zip_progress_callback c, void (*d)(void *), void *e) {
    return reinterpret_cast<int (*)(zip_t *a, double b, zip_progress_callback c, void (*d)(void *), void *e)>(Calls[27])(a, b, c, d, e);
}
int zip_set_file_compression(zip_t *a, zip_uint64_t b, zip_int32_t c, zip_uint32_t d) {
    return reinterpret_cast<int (*)(zip_t *a, zip_uint64_t b, zip_int32_t c, zip_uint32_t d)>(Calls[28])(a, b, c, d);
}
void zip_source_free(zip_source_t *a) {
    reinterpret_cast<void (*)(zip_source_t *a)>(Calls[29])(a);
}
zip_source_t *zip_source_function_create(zip_source_callback a, void *b, zip_error_t *c) {
    return reinterpret_cast<zip_source_t * (*)(zip_source_callback a, void *b, zip_error_t *c)>(Calls[30])(a, b, c);
}
zip_int64_t zip_source_seek_compute_offset(zip_uint64_t a, zip_uint64_t b, void *c, zip_uint64_t d, zip_error_t *e) {
    return reinterpret_cast<zip_int64_t (*)(zip_uint64_t a, zip_uint64_t b, void *c, zip_uint64_t d, zip_error_t *e)>(Calls[31])(a, b, c, d, e);
}
// The valid bits of the result say which fields were filled, and ZipReadCentral tests the bit
// before it takes each one.
int zip_stat_index(zip_t *a, zip_uint64_t b, zip_flags_t c, zip_stat_t *d) {
    return reinterpret_cast<int (*)(zip_t *a, zip_uint64_t b, zip_flags_t c, zip_stat_t *d)>(Calls[32])(a, b, c, d);
}
void zip_stat_init(zip_stat_t *a) {
    reinterpret_cast<void (*)(zip_stat_t *a)>(Calls[33])(a);
}
// The last slot, CallCount - 1 = 34. A name added at the end of the list takes 35 and moves no
// other.
const char *zip_strerror(zip_t *a) {
    return reinterpret_cast<const char * (*)(zip_t *a)>(Calls[34])(a);
}

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
