/*
 * Turns pugixml trees into UTF-8 bytes through an in-memory writer, and scans texts for control
 * characters XML cannot carry.
 */
#include "zuv_xml_bytes.h"

#include <pugixml.hpp>

namespace zuv {
namespace {

struct ByteSink : pugi::xml_writer
{
    QByteArray bytes;
    // Appends, because pugixml may hand over one document in several pieces.
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
};

} // namespace

QByteArray zuvXmlSave(const pugi::xml_document& document, const char* indent, unsigned int flags)
{
    ByteSink sink;
    document.save(sink, indent, flags, pugi::encoding_utf8);
    // A member of a local is not moved on return by itself; without std::move the bytes object
    // would be copied.
    return std::move(sink.bytes);
}

QByteArray zuvXmlPrint(const pugi::xml_node& node, const char* indent, unsigned int flags)
{
    ByteSink sink;
    node.print(sink, indent, flags | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(sink.bytes);
}

bool zuvXmlHasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 32 && u != 9 && u != 10 && u != 13)
            return true;
    }
    return false;
}

bool zuvXmlHasControlCharacter(const QByteArray& utf8)
{
    for (const char c : utf8) {
        // Where char is signed, the UTF-8 byte 0xC4 would be -60 and pass for a control character.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 && u != 9 && u != 10 && u != 13)
            return true;
    }
    return false;
}

} // namespace zuv
