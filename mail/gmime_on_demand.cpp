// GMime (with GPGME, libassuan and libidn2 behind it) is opened when the program first reads or writes a mail
// message, not at every start. These definitions stand for the functions the MIME reader and
// writer call and hand each call to the library's own. The reader and the writer ask first whether
// the library opens (gmimeAvailable) and say so when it does not; the empty answers of a missing
// function (null, 0) read as a message with nothing in it.

// GMime before Qt: glib names a member "signals", which Qt defines as a word of its own.
#include <gmime/gmime.h>

#include "mail/gmime_on_demand.h"

#include "platform/zuv_on_demand.h"

namespace {

// The one path by which the definitions below reach the library. Own is the address of the calling
// definition and gives the forwarder its signature at compile time; name is the text the function
// is looked up by. The compiler does not compare the two, so a misspelt name still builds. The
// result type follows from the forwarder, which lets void functions use the same path.
template<auto Own, class... A>
auto gmime(const char* name, A... arguments)
{
    return zuv::zuvOnDemandForward<Own>(ZUV_GMIME_SONAME, name, arguments...);
}

} // namespace

// Looks up a single function and takes its presence as proof that the library opened. It does not
// call g_mime_init; that remains for the caller to do.
bool zuv::mail::gmimeAvailable()
{
    return zuv::zuvOnDemandSymbol(ZUV_GMIME_SONAME, "g_mime_init") != nullptr;
}

extern "C" {

// The names and parameters here must be those of gmime.h. As the header is included and these have
// C linkage, a definition that departs from its declaration does not compile.
gboolean g_mime_content_type_is_type(GMimeContentType* contentType, const char* type, const char* subtype)
{
    return gmime<&g_mime_content_type_is_type>("g_mime_content_type_is_type", contentType, type, subtype);
}

GMimeDataWrapper* g_mime_data_wrapper_new_with_stream(GMimeStream* stream, GMimeContentEncoding encoding)
{
    return gmime<&g_mime_data_wrapper_new_with_stream>("g_mime_data_wrapper_new_with_stream", stream, encoding);
}

// The library reports a failed write as -1, while a missing function answers 0, so a check for a
// negative result alone does not notice the latter.
ssize_t g_mime_data_wrapper_write_to_stream(GMimeDataWrapper* wrapper, GMimeStream* stream)
{
    return gmime<&g_mime_data_wrapper_write_to_stream>("g_mime_data_wrapper_write_to_stream", wrapper, stream);
}

// The default options are shared by the whole process, so a caller that wants other settings
// changes a clone and later frees it with g_mime_format_options_free.
GMimeFormatOptions* g_mime_format_options_clone(GMimeFormatOptions* options)
{
    return gmime<&g_mime_format_options_clone>("g_mime_format_options_clone", options);
}

void g_mime_format_options_free(GMimeFormatOptions* options)
{
    gmime<&g_mime_format_options_free>("g_mime_format_options_free", options);
}

// With no arguments the pack A is empty and only the name is handed on.
GMimeFormatOptions* g_mime_format_options_get_default()
{
    return gmime<&g_mime_format_options_get_default>("g_mime_format_options_get_default");
}

void g_mime_format_options_set_newline_format(GMimeFormatOptions* options, GMimeNewLineFormat newline)
{
    gmime<&g_mime_format_options_set_newline_format>("g_mime_format_options_set_newline_format", options, newline);
}

// GMime must be initialised before its other functions are used, and nothing in these definitions
// does that on the caller's behalf.
void g_mime_init()
{
    gmime<&g_mime_init>("g_mime_init");
}

void g_mime_message_add_mailbox(GMimeMessage* message, GMimeAddressType type, const char* name, const char* addr)
{
    gmime<&g_mime_message_add_mailbox>("g_mime_message_add_mailbox", message, type, name, addr);
}

// The callback and its data pass through unchanged, so the library calls straight back into the
// program, before this call returns. If the function is missing the callback is not run, and the
// walk finds no parts.
void g_mime_message_foreach(GMimeMessage* message, GMimeObjectForeachFunc callback, gpointer userData)
{
    gmime<&g_mime_message_foreach>("g_mime_message_foreach", message, callback, userData);
}

// The date belongs to the message and is null when there is none, so the caller tests it before
// use and does not release it.
GDateTime* g_mime_message_get_date(GMimeMessage* message)
{
    return gmime<&g_mime_message_get_date>("g_mime_message_get_date", message);
}

// The address lists of a message, here and in the two getters below, stay owned by the message and
// must not be released by the caller.
InternetAddressList* g_mime_message_get_from(GMimeMessage* message)
{
    return gmime<&g_mime_message_get_from>("g_mime_message_get_from", message);
}

InternetAddressList* g_mime_message_get_reply_to(GMimeMessage* message)
{
    return gmime<&g_mime_message_get_reply_to>("g_mime_message_get_reply_to", message);
}

InternetAddressList* g_mime_message_get_sender(GMimeMessage* message)
{
    return gmime<&g_mime_message_get_sender>("g_mime_message_get_sender", message);
}

// The text belongs to the message and is null when it has no subject.
const char* g_mime_message_get_subject(GMimeMessage* message)
{
    return gmime<&g_mime_message_get_subject>("g_mime_message_get_subject", message);
}

GMimeMessage* g_mime_message_new(gboolean prettyHeaders)
{
    return gmime<&g_mime_message_new>("g_mime_message_new", prettyHeaders);
}

void g_mime_message_set_date(GMimeMessage* message, GDateTime* date)
{
    gmime<&g_mime_message_set_date>("g_mime_message_set_date", message, date);
}

// The message takes a reference of its own to the part, so the caller still releases the one it
// holds. The same goes for g_mime_multipart_add.
void g_mime_message_set_mime_part(GMimeMessage* message, GMimeObject* mimePart)
{
    gmime<&g_mime_message_set_mime_part>("g_mime_message_set_mime_part", message, mimePart);
}

void g_mime_message_set_subject(GMimeMessage* message, const char* subject, const char* charset)
{
    gmime<&g_mime_message_set_subject>("g_mime_message_set_subject", message, subject, charset);
}

void g_mime_multipart_add(GMimeMultipart* multipart, GMimeObject* part)
{
    gmime<&g_mime_multipart_add>("g_mime_multipart_add", multipart, part);
}

GMimeMultipart* g_mime_multipart_new_with_subtype(const char* subtype)
{
    return gmime<&g_mime_multipart_new_with_subtype>("g_mime_multipart_new_with_subtype", subtype);
}

GMimeContentType* g_mime_object_get_content_type(GMimeObject* object)
{
    return gmime<&g_mime_object_get_content_type>("g_mime_object_get_content_type", object);
}

// Seldom written out in code: GMime's cast and type-check macros expand to calls of such type
// functions, which is why they need definitions here too. A missing function answers 0, GLib's
// invalid type, which no object matches.
GType g_mime_object_get_type()
{
    return gmime<&g_mime_object_get_type>("g_mime_object_get_type");
}

void g_mime_object_set_disposition(GMimeObject* object, const char* disposition)
{
    gmime<&g_mime_object_set_disposition>("g_mime_object_set_disposition", object, disposition);
}

ssize_t g_mime_object_write_to_stream(GMimeObject* object, GMimeFormatOptions* options, GMimeStream* stream)
{
    return gmime<&g_mime_object_write_to_stream>("g_mime_object_write_to_stream", object, options, stream);
}

// Null is also the library's own answer when no message could be parsed, so one check covers both
// cases.
GMimeMessage* g_mime_parser_construct_message(GMimeParser* parser, GMimeParserOptions* options)
{
    return gmime<&g_mime_parser_construct_message>("g_mime_parser_construct_message", parser, options);
}

GMimeParser* g_mime_parser_new_with_stream(GMimeStream* stream)
{
    return gmime<&g_mime_parser_new_with_stream>("g_mime_parser_new_with_stream", stream);
}

// Null for a part without content, so it is tested before the wrapper is written to a stream.
GMimeDataWrapper* g_mime_part_get_content(GMimePart* mimePart)
{
    return gmime<&g_mime_part_get_content>("g_mime_part_get_content", mimePart);
}

// Null when the part names no file.
const char* g_mime_part_get_filename(GMimePart* mimePart)
{
    return gmime<&g_mime_part_get_filename>("g_mime_part_get_filename", mimePart);
}

GType g_mime_part_get_type()
{
    return gmime<&g_mime_part_get_type>("g_mime_part_get_type");
}

GMimePart* g_mime_part_new_with_type(const char* type, const char* subtype)
{
    return gmime<&g_mime_part_new_with_type>("g_mime_part_new_with_type", type, subtype);
}

void g_mime_part_set_content(GMimePart* mimePart, GMimeDataWrapper* content)
{
    gmime<&g_mime_part_set_content>("g_mime_part_set_content", mimePart, content);
}

void g_mime_part_set_content_encoding(GMimePart* mimePart, GMimeContentEncoding encoding)
{
    gmime<&g_mime_part_set_content_encoding>("g_mime_part_set_content_encoding", mimePart, encoding);
}

void g_mime_part_set_filename(GMimePart* mimePart, const char* filename)
{
    gmime<&g_mime_part_set_filename>("g_mime_part_set_filename", mimePart, filename);
}

// The array belongs to the memory stream made by g_mime_stream_mem_new, so its bytes are copied
// out before that stream is released.
GByteArray* g_mime_stream_mem_get_byte_array(GMimeStreamMem* mem)
{
    return gmime<&g_mime_stream_mem_get_byte_array>("g_mime_stream_mem_get_byte_array", mem);
}

GType g_mime_stream_mem_get_type()
{
    return gmime<&g_mime_stream_mem_get_type>("g_mime_stream_mem_get_type");
}

GMimeStream* g_mime_stream_mem_new()
{
    return gmime<&g_mime_stream_mem_new>("g_mime_stream_mem_new");
}

// The library copies the len bytes, so the caller's buffer need not outlive the call.
GMimeStream* g_mime_stream_mem_new_with_buffer(const char* buffer, size_t len)
{
    return gmime<&g_mime_stream_mem_new_with_buffer>("g_mime_stream_mem_new_with_buffer", buffer, len);
}

// Unlike the subject or file name, this text is newly allocated and the caller frees it with
// g_free.
char* g_mime_text_part_get_text(GMimeTextPart* mimePart)
{
    return gmime<&g_mime_text_part_get_text>("g_mime_text_part_get_text", mimePart);
}

GType g_mime_text_part_get_type()
{
    return gmime<&g_mime_text_part_get_type>("g_mime_text_part_get_type");
}

GMimeTextPart* g_mime_text_part_new_with_subtype(const char* subtype)
{
    return gmime<&g_mime_text_part_new_with_subtype>("g_mime_text_part_new_with_subtype", subtype);
}

void g_mime_text_part_set_text(GMimeTextPart* mimePart, const char* text)
{
    gmime<&g_mime_text_part_set_text>("g_mime_text_part_set_text", mimePart, text);
}

// The members are themselves an address list, owned by the group, and are read with the same
// length and index functions as any other list.
InternetAddressList* internet_address_group_get_members(InternetAddressGroup* group)
{
    return gmime<&internet_address_group_get_members>("internet_address_group_get_members", group);
}

GType internet_address_group_get_type()
{
    return gmime<&internet_address_group_get_type>("internet_address_group_get_type");
}

// Valid indexes run from 0 to the length less one; for a list of two that is 0 and 1.
InternetAddress* internet_address_list_get_address(InternetAddressList* list, int index)
{
    return gmime<&internet_address_list_get_address>("internet_address_list_get_address", list, index);
}

// A missing function gives length 0, so a loop over the list ends before it asks for an address.
int internet_address_list_length(InternetAddressList* list)
{
    return gmime<&internet_address_list_length>("internet_address_list_length", list);
}

const char* internet_address_mailbox_get_addr(InternetAddressMailbox* mailbox)
{
    return gmime<&internet_address_mailbox_get_addr>("internet_address_mailbox_get_addr", mailbox);
}

// With the group type above, this tells the two kinds of list entry apart: a mailbox has an
// address of its own, a group has members.
GType internet_address_mailbox_get_type()
{
    return gmime<&internet_address_mailbox_get_type>("internet_address_mailbox_get_type");
}

} // extern "C"
