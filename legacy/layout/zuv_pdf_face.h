#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

#include <memory>

namespace zuv {

struct ZuvPdfFaceData;

// One TrueType face that the PDF output both measures and embeds: the font file's bytes are
// registered with Qt once per process, and every QFont made from the face resolves to exactly that
// file, so measured widths are the widths of the embedded glyphs.
class ZuvPdfFace
{
public:
    ZuvPdfFace() = default;

    // A face over the bytes of a TrueType file, registered with Qt at once; throws AppError when Qt
    // cannot read the bytes.
    static ZuvPdfFace fromBytes(const QByteArray& bytes, bool bold, bool italic);
    // The PDF standard faces Helvetica, Helvetica-Bold, Times-Roman and Times-Bold (and the
    // oblique variants), served by their metric-compatible TrueType faces so that they are embedded.
    // The file is read now; Qt learns the face when it is first measured or drawn (a run that prints
    // nothing never pays for the font database), and AppError for a file Qt cannot read comes then.
    static ZuvPdfFace standard(const QString& name);

    bool isNull() const { return !m_face; }
    const QString& family() const;
    bool bold() const;
    bool italic() const;
    const QByteArray& bytes() const { return m_bytes; }
    // A small number that tells faces apart in measurement caches; stable within the process.
    int id() const;
    // Whether Qt already knows the face (a standard face is registered on first use).
    bool registered() const;

    // The face at a size in points (the PDF writer works at 72 dots per inch).
    QFont font(qreal sizePoints) const;

    friend bool operator==(const ZuvPdfFace& a, const ZuvPdfFace& b) { return a.id() == b.id(); }

private:
    // The face as Qt registered it (registering it first when it is not yet).
    const ZuvPdfFaceData& data() const;

    // Shared by every copy and by the process's registry of faces; null for the null face.
    std::shared_ptr<ZuvPdfFaceData> m_face;
    // The bytes as the caller gave them (the very buffer, which a caller may compare by place).
    QByteArray m_bytes;
};

} // namespace zuv
