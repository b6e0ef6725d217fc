/*
 * Keeps an ordered list of attachments and shows it as rows in a framed box with a drop target and
 * an add button. Paths from the chooser and from a drop end in the same add step, while a saved
 * draft replaces the list with entries that already hold their bytes. A change to the list ends in
 * redraw, which rebuilds the rows, so build has to run before the list is changed. Two JSON forms
 * come out: one leaves listed files unread, the other reads them at that moment and throws if one
 * can't be used.
 */
#include "zeva/zeva_editor_attachments.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "zeva/zeva_attachment_drop_box.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The file's name: the last piece of its path between runs of "\" and "/".
QString displayName(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
    const QStringList pieces = path.split(separators, Qt::SkipEmptyParts);
    // "C:\docs\racun.pdf" splits into "C:", "docs" and "racun.pdf", and the last piece is the
    // name. A path made only of separators leaves no pieces and is returned whole, so a non-empty
    // path doesn't get an empty name.
    return pieces.isEmpty() ? path : pieces.last();
}

} // namespace

ZevaEditorAttachments::ZevaEditorAttachments(QWidget* parent)
    : QObject(parent)
    , m_parent(parent)
{
}

// The returned layout has no parent yet: it and the widgets in it get their owner when the caller
// adds it to a form.
QLayout* ZevaEditorAttachments::build()
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("zevaAttachmentBox"));
    box->setFixedHeight(120);
    box->setStyleSheet(QStringLiteral("#zevaAttachmentBox { background: white; border: 1px solid #9e9e9e; }"));
    auto* inBox = new QVBoxLayout(box);
    inBox->setContentsMargins(1, 1, 1, 1);
    m_none = new QLabel(zevaWindowsDragHints() ? QStringLiteral("Nema priloga.\nNa Windowsu možete prevući fajl ovde.") : QStringLiteral("Nema priloga."));
    m_none->setAlignment(Qt::AlignCenter);
    inBox->addWidget(m_none);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("prilozi"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("zevaAttachmentRows"));
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The stretch stays last and takes the spare height, so a few rows sit at the top instead of
    // spreading out.
    m_rows->addStretch(1);
    m_scroll->setWidget(list);
    // Matches the empty list at the start; from then on redraw shows either this area or the label
    // above, not both.
    m_scroll->hide();
    inBox->addWidget(m_scroll);
    m_drop = new ZevaWindowsDropTarget(box, QStringLiteral("Pustite prilog ovde"));
    // The callback holds a plain pointer with no connection to cut it, so this object must live as
    // long as drops can arrive.
    m_drop->onDropped = [this](const QStringList& paths) { addPaths(paths); };
    auto* attachments = new QVBoxLayout;
    attachments->addWidget(m_drop);
    attachments->addSpacing(8);
    auto* add = new QPushButton(QStringLiteral("Dodaj prilog"));
    add->setObjectName(QStringLiteral("zevaAddAttachment"));
    connect(add, &QPushButton::clicked, this, [this] {
        const QStringList paths = zuvAskOpenFileNames(m_parent, QStringLiteral("Dodaj prilog"));
        if (!paths.isEmpty())
            addPaths(paths);
    });
    attachments->addWidget(add);
    return attachments;
}

// The same path added twice gives two entries with a row each. The entry stays not carried, which
// tells jsonForServer to read it from disk; until then nothing checks that the file exists.
void ZevaEditorAttachments::add(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return;
    Attachment a;
    a.path = trimmed;
    a.name = displayName(trimmed);
    m_attachments.append(a);
    redraw();
}

void ZevaEditorAttachments::addPaths(const QStringList& paths)
{
    for (const QString& path : paths)
        add(path);
}

// An index outside the list is ignored. Entries after the removed one move down by one, and the
// redraw gives their delete buttons the new positions.
void ZevaEditorAttachments::removeAt(int index)
{
    if (index < 0 || index >= m_attachments.size())
        return;
    m_attachments.removeAt(index);
    redraw();
}

QStringList ZevaEditorAttachments::names() const
{
    QStringList names;
    for (const Attachment& a : m_attachments)
        names.append(a.name);
    return names;
}

// A listed file appears by name and path alone, so editing it on disk doesn't alter this result. A
// carried entry has its path blanked and its bytes added as base64.
QJsonArray ZevaEditorAttachments::json() const
{
    QJsonArray prilozi;
    for (const Attachment& a : m_attachments) {
        QJsonObject o{{"naziv", a.name}, {"filename", a.name}, {"putanja", a.carried ? QString() : a.path}};
        if (a.carried)
            o.insert(QStringLiteral("base64"), QString::fromLatin1(a.data.toBase64()));
        prilozi.append(o);
    }
    return prilozi;
}

// Works in list order and stops at the first file that fails a check, so the caller gets either
// the full set or an exception, not a partial array.
QJsonArray ZevaEditorAttachments::jsonForServer() const
{
    QJsonArray prilozi;
    for (const Attachment& a : m_attachments) {
        // Content that came with a draft goes out as it is, with no disk access, size check or
        // type detection.
        if (a.carried) {
            prilozi.append(QJsonObject{{"naziv", a.name}, {"filename", a.name}, {"putanja", ""}, {"mime", a.mime},
                                       {"base64", QString::fromLatin1(a.data.toBase64())}});
            continue;
        }
        QFile file(a.path);
        // This is false for a folder as well, so a listed folder ends in the same message as a
        // missing file.
        if (!QFileInfo(a.path).isFile())
            throw AppError(QStringLiteral("Prilog nije pronađen: ") + a.path);
        // Checked before reading, so an oversized file isn't loaded into memory. The limit itself
        // passes: 10485760 bytes are accepted, one more throws, and the message shows 10485760 /
        // 1048576 = 10 MB.
        if (file.size() > kMaxBytes)
            throw AppError(QStringLiteral("Prilog je veći od %1 MB: ").arg(kMaxBytes / (1024 * 1024)) + a.name);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Prilog nije moguće pročitati: ") + a.path);
        const QByteArray data = file.readAll();
        // The type comes from the content; a name without an extension is sent with the type's own.
        const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(a.path, data);
        // A copy is extended, not the entry: "racun" with PDF content is sent as "racun.pdf" while
        // the list still shows "racun".
        QString name = a.name;
        if (QFileInfo(name).suffix().isEmpty() && !type.preferredSuffix().isEmpty())
            name += u'.' + type.preferredSuffix();
        prilozi.append(QJsonObject{{"naziv", name}, {"filename", name}, {"putanja", a.path}, {"mime", type.name()},
                                   {"base64", QString::fromLatin1(data.toBase64())}});
    }
    return prilozi;
}

// Replaces the list rather than adding to it. Values that are missing or not strings become empty,
// and each entry is marked carried, so its path is only shown and not opened later.
void ZevaEditorAttachments::setFromJson(const QJsonArray& prilozi)
{
    m_attachments.clear();
    for (const QJsonValue& v : prilozi) {
        const QJsonObject o = v.toObject();
        Attachment a;
        a.name = o.value(QStringLiteral("naziv")).toString();
        a.path = o.value(QStringLiteral("putanja")).toString();
        a.mime = o.value(QStringLiteral("mime")).toString();
        a.data = QByteArray::fromBase64(o.value(QStringLiteral("base64")).toString().toLatin1());
        a.carried = true;
        m_attachments.append(a);
    }
    redraw();
}

// Gives null for an index that has no row.
QWidget* ZevaEditorAttachments::rowWidget(int index) const
{
    return m_rowWidgets.value(index);
}

// The delete handler keeps the index it was made with, which stays right only because redraw makes
// new rows after each change to the list.
QWidget* ZevaEditorAttachments::makeRow(const Attachment& a, int index)
{
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("zevaAttachmentRow"));
    row->setStyleSheet(QStringLiteral("#zevaAttachmentRow { border-bottom: 1px solid #e0e0e0; }"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 2, 4, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new ZuvElidedLabel(a.name);
    name->setObjectName(QStringLiteral("zevaAttachmentName"));
    texts->addWidget(name);
    auto* path = new ZuvElidedLabel(a.path);
    path->setObjectName(QStringLiteral("zevaAttachmentPath"));
    path->setStyleSheet(QStringLiteral("color: #616161;"));
    zuvSetDesignFont(path, 13);
    // A draft's attachment may come without a file of its own here.
    path->setVisible(!a.path.isEmpty());
    texts->addWidget(path);
    line->addLayout(texts, 1);
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("zevaAttachmentDelete"));
    remove->setIcon(zuvIcon(ZuvIcon::Delete));
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Ukloni prilog"));
    remove->setAccessibleName(QStringLiteral("Ukloni prilog"));
    connect(remove, &QToolButton::clicked, this, [this, index] { removeAt(index); });
    line->addWidget(remove);
    return row;
}

void ZevaEditorAttachments::redraw()
{
    // The old rows go after the event that changed the list: it may be one of their own buttons.
    for (QWidget* row : std::as_const(m_rowWidgets)) {
        row->hide();
        row->deleteLater();
    }
    m_rowWidgets.clear();
    for (int i = 0; i < m_attachments.size(); ++i) {
        QWidget* row = makeRow(m_attachments[i], i);
        // Old rows awaiting deletion are still in the layout but, being hidden, take no space. New
        // rows go in at 0, 1, 2 and so on, ahead of them and of the stretch.
        m_rows->insertWidget(i, row);
        m_rowWidgets.append(row);
    }
    m_none->setVisible(m_attachments.isEmpty());
    m_scroll->setVisible(!m_attachments.isEmpty());
}

} // namespace zuv
