// libzip (with the compression and crypto libraries it pulls in) is opened when the program first
// reads or writes a ZIP (an XLSX, a transfer or archive file, a VAT bundle), not at every start.
// These definitions stand for the functions the program calls. When the library cannot be opened,
// each answers as libzip answers a call it cannot serve (null, -1, an error code), and the error
// texts the callers show name the missing library.

#include "platform/zuv_on_demand.h"

#include <zip.h>

namespace {

// Returned by the three text functions below, whatever error they are asked about. It is a
// constant, so it stays valid after the archive or file is gone and must not be freed.
constexpr const char* kMissing = "biblioteka libzip nije dostupna";

// Keeps nothing itself; each wrapper holds the pointer in its own static, looked up once with a
// null result kept too. A static in here would be shared by all functions of one type:
// zip_source_open and zip_source_close, for example, would get the same pointer.
template<class F>
F libzip(const char* name)
{
    return zuv::zuvOnDemand<F>(ZUV_ZIP_SONAME, name);
}

// One object for the whole process, handed out by zip_get_error and zip_source_error. Callers only
// borrow it: a write through the pointer would show in every later answer.
zip_error_t* missingError()
{
    static zip_error_t error{ZIP_ER_INTERNAL, 0, nullptr};
    return &error;
}

// For the functions that report through a zip_error_t the caller supplies. Null means the caller
// does not want the reason. The code is nonzero, so a test of it sees a failure, and
// zip_error_strerror supplies the text.
void setMissing(zip_error_t* error)
{
    if (error != nullptr)
        *error = zip_error_t{ZIP_ER_INTERNAL, 0, nullptr};
}

} // namespace

extern "C" {

int zip_close(zip_t* archive)
{
    static const auto f = libzip<decltype(&zip_close)>("zip_close");
    // In libzip a failed close leaves the archive with the caller, who then discards it. That path
    // works here as well, since zip_discard does nothing without the library.
    return f ? f(archive) : -1;
}

void zip_discard(zip_t* archive)
{
    static const auto f = libzip<decltype(&zip_discard)>("zip_discard");
    if (f)
        f(archive);
}

void zip_error_fini(zip_error_t* error)
{
    static const auto f = libzip<decltype(&zip_error_fini)>("zip_error_fini");
    if (f)
        f(error);
}

void zip_error_init(zip_error_t* error)
{
    static const auto f = libzip<decltype(&zip_error_init)>("zip_error_init");
    // The struct usually comes uninitialised from the caller's stack, so the fallback has to fill
    // it. Unlike zip_error_set it does not test for null: `error` must point to a struct.
    if (f)
        f(error);
    else
        *error = zip_error_t{ZIP_ER_OK, 0, nullptr};
}

void zip_error_set(zip_error_t* error, int zipError, int systemError)
{
    // The codes are stored even without the library, so code that sets an error and reads it back
    // finds its own values. Only the text differs.
    static const auto f = libzip<decltype(&zip_error_set)>("zip_error_set");
    if (f)
        f(error, zipError, systemError);
    else if (error != nullptr)
        *error = zip_error_t{zipError, systemError, nullptr};
}

const char* zip_error_strerror(zip_error_t* error)
{
    static const auto f = libzip<decltype(&zip_error_strerror)>("zip_error_strerror");
    return f ? f(error) : kMissing;
}

zip_int64_t zip_error_to_data(const zip_error_t* error, void* data, zip_uint64_t length)
{
    static const auto f = libzip<decltype(&zip_error_to_data)>("zip_error_to_data");
    return f ? f(error, data, length) : -1;
}

int zip_fclose(zip_file_t* file)
{
    static const auto f = libzip<decltype(&zip_fclose)>("zip_fclose");
    return f ? f(file) : -1;
}

zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags)
{
    static const auto f = libzip<decltype(&zip_file_add)>("zip_file_add");
    // libzip takes over the source only when the add succeeds. After -1 it is still the caller's
    // to free.
    return f ? f(archive, name, source, flags) : -1;
}

int zip_file_get_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t* system,
                                     zip_uint32_t* attributes)
{
    static const auto f = libzip<decltype(&zip_file_get_external_attributes)>("zip_file_get_external_attributes");
    // With -1 neither output is written, so the caller must test the result before using them.
    return f ? f(archive, index, flags, system, attributes) : -1;
}

const char* zip_file_strerror(zip_file_t* file)
{
    static const auto f = libzip<decltype(&zip_file_strerror)>("zip_file_strerror");
    return f ? f(file) : kMissing;
}

zip_file_t* zip_fopen(zip_t* archive, const char* name, zip_flags_t flags)
{
    static const auto f = libzip<decltype(&zip_fopen)>("zip_fopen");
    return f ? f(archive, name, flags) : nullptr;
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    static const auto f = libzip<decltype(&zip_fopen_index)>("zip_fopen_index");
    return f ? f(archive, index, flags) : nullptr;
}

zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t length)
{
    static const auto f = libzip<decltype(&zip_fread)>("zip_fread");
    // -1 and not 0, because 0 is the end of the entry: a missing library must not look like a file
    // read to its end.
    return f ? f(file, buffer, length) : -1;
}

zip_error_t* zip_get_error(zip_t* archive)
{
    static const auto f = libzip<decltype(&zip_get_error)>("zip_get_error");
    // Not null, so a caller may pass the result on or read its code without a test.
    return f ? f(archive) : missingError();
}

const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    static const auto f = libzip<decltype(&zip_get_name)>("zip_get_name");
    return f ? f(archive, index, flags) : nullptr;
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags)
{
    static const auto f = libzip<decltype(&zip_get_num_entries)>("zip_get_num_entries");
    // An empty archive gives 0, so -1 stays distinct from it. Test the sign before converting to
    // unsigned, where -1 becomes 18446744073709551615 entries.
    return f ? f(archive, flags) : -1;
}

zip_int64_t zip_name_locate(zip_t* archive, const char* name, zip_flags_t flags)
{
    static const auto f = libzip<decltype(&zip_name_locate)>("zip_name_locate");
    // The same answer as for a name that is not in the archive; the result alone does not tell the
    // two apart.
    return f ? f(archive, name, flags) : -1;
}

zip_t* zip_open(const char* path, int flags, int* error)
{
    static const auto f = libzip<decltype(&zip_open)>("zip_open");
    if (f)
        return f(path, flags, error);
    // zip_open reports through a plain int, not a zip_error_t, so setMissing() does not fit here.
    if (error != nullptr)
        *error = ZIP_ER_INTERNAL;
    return nullptr;
}

zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error)
{
    static const auto f = libzip<decltype(&zip_open_from_source)>("zip_open_from_source");
    if (f)
        return f(source, flags, error);
    // The source has not been taken over when null is returned, so the caller still has to release
    // it.
    setMissing(error);
    return nullptr;
}

int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method, zip_uint32_t level)
{
    static const auto f = libzip<decltype(&zip_set_file_compression)>("zip_set_file_compression");
    return f ? f(archive, index, method, level) : -1;
}

zip_source_t* zip_source_buffer(zip_t* archive, const void* data, zip_uint64_t length, int freeWhenDone)
{
    static const auto f = libzip<decltype(&zip_source_buffer)>("zip_source_buffer");
    // When the fallback returns null nothing has taken the data, so it stays the caller's to free
    // even with freeWhenDone set.
    return f ? f(archive, data, length, freeWhenDone) : nullptr;
}

zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t length, int freeWhenDone, zip_error_t* error)
{
    static const auto f = libzip<decltype(&zip_source_buffer_create)>("zip_source_buffer_create");
    if (f)
        return f(data, length, freeWhenDone, error);
    // There is no archive to hold the error here, so the caller's struct is the only place for the
    // reason.
    setMissing(error);
    return nullptr;
}

int zip_source_close(zip_source_t* source)
{
    static const auto f = libzip<decltype(&zip_source_close)>("zip_source_close");
    return f ? f(source) : -1;
}

zip_error_t* zip_source_error(zip_source_t* source)
{
    static const auto f = libzip<decltype(&zip_source_error)>("zip_source_error");
    return f ? f(source) : missingError();
}

zip_source_t* zip_source_file(zip_t* archive, const char* path, zip_uint64_t start, zip_int64_t length)
{
    static const auto f = libzip<decltype(&zip_source_file)>("zip_source_file");
    return f ? f(archive, path, start, length) : nullptr;
}

void zip_source_free(zip_source_t* source)
{
    static const auto f = libzip<decltype(&zip_source_free)>("zip_source_free");
    if (f)
        f(source);
}

zip_source_t* zip_source_function(zip_t* archive, zip_source_callback callback, void* user)
{
    static const auto f = libzip<decltype(&zip_source_function)>("zip_source_function");
    // Without the library the callback is never called, not even with the command to free. State
    // behind `user` must then be released by the caller.
    return f ? f(archive, callback, user) : nullptr;
}

void zip_source_keep(zip_source_t* source)
{
    static const auto f = libzip<decltype(&zip_source_keep)>("zip_source_keep");
    // Adds a reference that a later zip_source_free takes away. Without the library both do
    // nothing, so the pairs still match.
    if (f)
        f(source);
}

int zip_source_open(zip_source_t* source)
{
    static const auto f = libzip<decltype(&zip_source_open)>("zip_source_open");
    return f ? f(source) : -1;
}

zip_int64_t zip_source_read(zip_source_t* source, void* buffer, zip_uint64_t length)
{
    static const auto f = libzip<decltype(&zip_source_read)>("zip_source_read");
    // As with zip_fread, 0 would mean the end of the data, so failure has to be negative.
    return f ? f(source, buffer, length) : -1;
}

int zip_source_seek(zip_source_t* source, zip_int64_t offset, int whence)
{
    static const auto f = libzip<decltype(&zip_source_seek)>("zip_source_seek");
    return f ? f(source, offset, whence) : -1;
}

int zip_source_stat(zip_source_t* source, zip_stat_t* stat)
{
    static const auto f = libzip<decltype(&zip_source_stat)>("zip_source_stat");
    return f ? f(source, stat) : -1;
}

zip_int64_t zip_source_tell(zip_source_t* source)
{
    static const auto f = libzip<decltype(&zip_source_tell)>("zip_source_tell");
    // Position 0 is a valid answer at the start of a source, hence -1.
    return f ? f(source) : -1;
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat)
{
    static const auto f = libzip<decltype(&zip_stat_index)>("zip_stat_index");
    return f ? f(archive, index, flags, stat) : -1;
}

void zip_stat_init(zip_stat_t* stat)
{
    // The fallback clears the whole struct, `valid` included, so no field counts as filled in.
    // `stat` must not be null.
    static const auto f = libzip<decltype(&zip_stat_init)>("zip_stat_init");
    if (f)
        f(stat);
    else
        *stat = zip_stat_t{};
}

const char* zip_strerror(zip_t* archive)
{
    static const auto f = libzip<decltype(&zip_strerror)>("zip_strerror");
    return f ? f(archive) : kMissing;
}

} // extern "C"
