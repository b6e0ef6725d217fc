#pragma once

#include "ui/help/document/zuv_help_json.h"

#include <QString>
#include <vector>

namespace zuv {

// One operation of a delta. A document is a delta of inserts only; a change is a delta that walks
// over a document with retains and deletes. Lengths are UTF-16 code units (what QString and
// QTextDocument count), an embed counts one.
struct ZuvDeltaOp
{
    enum class Kind { Insert, Retain, Delete };

    Kind kind = Kind::Insert;
    QString text;        // an inserted text
    ZuvDocValue embed;   // an inserted embed (a map) when not null
    qsizetype count = 0; // retained or deleted units
    // On a retain a null value removes the attribute.
    ZuvDocMap attributes;

    bool isEmbed() const { return kind == Kind::Insert && !embed.isNull(); }
    qsizetype length() const;
    bool operator==(const ZuvDeltaOp& other) const;
};

class ZuvDelta
{
public:
    ZuvDelta() = default;
    // The insert operations of a stored document ({"insert": …, "attributes": …}).
    static ZuvDelta fromDocument(const ZuvDocList& operations);
    ZuvDocList toDocument() const;

    // Builders; each merges with the last operation where the two are of a kind and format.
    ZuvDelta& insert(const QString& text, const ZuvDocMap& attributes = {});
    ZuvDelta& insertEmbed(const ZuvDocValue& embed, const ZuvDocMap& attributes = {});
    ZuvDelta& retain(qsizetype count, const ZuvDocMap& attributes = {});
    ZuvDelta& remove(qsizetype count);
    ZuvDelta& push(const ZuvDeltaOp& op);
    // Drops a trailing plain retain, which changes nothing.
    ZuvDelta& chop();

    const std::vector<ZuvDeltaOp>& ops() const { return m_ops; }
    bool isEmpty() const { return m_ops.empty(); }
    // Units a document has (inserts) or a change walks over (retains and deletes).
    qsizetype length() const;
    // The document's text with U+FFFC for every embed; offsets in it are document offsets.
    QString plainText() const;

    // The document's units [start, end).
    ZuvDelta slice(qsizetype start, qsizetype end = -1) const;
    // The document after this one the change `other` is applied to (or two changes as one).
    ZuvDelta compose(const ZuvDelta& other) const;
    // The change that turns this document into `other`: one common prefix and suffix, attribute
    // changes inside them as retains, the rest deleted and inserted.
    ZuvDelta diff(const ZuvDelta& other) const;
    // The change that undoes `change` applied to this document.
    ZuvDelta invert(const ZuvDelta& change) const;
    // This document followed by `other`.
    ZuvDelta concat(const ZuvDelta& other) const;

    bool operator==(const ZuvDelta& other) const { return m_ops == other.m_ops; }

private:
    std::vector<ZuvDeltaOp> m_ops;
};

// Attribute maps compared without regard to key order.
bool zuvSameAttributes(const ZuvDocMap& a, const ZuvDocMap& b);

} // namespace zuv
