#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

namespace zuv {

// One TrueType face that the PDF output both measures and embeds: the font file's bytes are
// registered with Qt once per process, and every QFont made from the face resolves to exactly that
// file, so measured widths are the widths of the embedded glyphs.
class ZuvPdfFace
{
public:
    ZuvPdfFace() = default;

    // A face over the bytes of a TrueType file; throws AppError when Qt cannot read the bytes.
    static ZuvPdfFace fromBytes(const QByteArray& bytes, bool bold, bool italic);
    // The PDF standard faces Helvetica, Helvetica-Bold, Times-Roman and Times-Bold (and the
    // oblique variants), served by their metric-compatible TrueType faces so that they are embedded.
    static ZuvPdfFace standard(const QString& name);

    bool isNull() const { return m_family.isEmpty(); }
    const QString& family() const { return m_family; }
    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }
    const QByteArray& bytes() const { return m_bytes; }
    // A small number that tells faces apart in measurement caches; stable within the process.
    int id() const { return m_id; }

    // The face at a size in points (the PDF writer works at 72 dots per inch).
    QFont font(qreal sizePoints) const;

    friend bool operator==(const ZuvPdfFace& a, const ZuvPdfFace& b) { return a.m_id == b.m_id; }

private:
    QString m_family;
    QString m_style;
    bool m_bold = false;
    bool m_italic = false;
    QByteArray m_bytes;
    int m_id = 0;
};

} // namespace zuv
