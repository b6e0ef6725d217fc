#include "zeva/zeva_editor_attachments.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "zeva/zeva_attachment_drop_box.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

ZevaEditorAttachments::ZevaEditorAttachments(QWidget* parent, std::function<void(QString)> say)
    : QObject(parent)
    , m_parent(parent)
    , m_say(std::move(say))
{
}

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
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("prilozi"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->hide();
    inBox->addWidget(m_list);
    m_drop = new ZevaWindowsDropTarget(box, QStringLiteral("Pustite prilog ovde"));
    m_drop->onDropped = [this](const QStringList& paths) { addPaths(paths); };
    auto* attachments = new QVBoxLayout;
    attachments->addWidget(m_drop);
    attachments->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Dodaj prilog"));
    auto* remove = new QPushButton(QStringLiteral("Ukloni prilog"));
    connect(add, &QPushButton::clicked, this, [this] {
        const QString path = zuvAskOpenFileName(m_parent, QStringLiteral("Dodaj prilog"));
        if (!path.isEmpty())
            addPaths({path});
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        if (row >= 0 && row < m_attachments.size()) {
            m_attachments.removeAt(row);
            redraw();
        }
    });
    buttons->addWidget(add, 1);
    buttons->addWidget(remove);
    attachments->addLayout(buttons);
    return attachments;
}

void ZevaEditorAttachments::add(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        throw AppError(QStringLiteral("Prilog nije pronađen: ") + path);
    if (file.size() > kMaxBytes)
        throw AppError(QStringLiteral("Prilog je veći od %1 MB: ").arg(kMaxBytes / (1024 * 1024)) + QFileInfo(path).fileName());
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Prilog nije moguće pročitati: ") + path);
    Attachment a;
    a.data = file.readAll();
    // The type comes from the content; a name without an extension gets the type's own.
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(path, a.data);
    a.mime = type.name();
    a.name = QFileInfo(path).fileName();
    if (QFileInfo(a.name).suffix().isEmpty() && !type.preferredSuffix().isEmpty())
        a.name += u'.' + type.preferredSuffix();
    m_attachments.append(a);
    redraw();
}

QStringList ZevaEditorAttachments::names() const
{
    QStringList names;
    for (const Attachment& a : m_attachments)
        names.append(a.name);
    return names;
}

void ZevaEditorAttachments::addPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.trimmed().isEmpty())
            continue;
        try {
            add(path.trimmed());
        } catch (const AppError& e) {
            m_say(e.message());
        }
    }
}

QJsonArray ZevaEditorAttachments::json() const
{
    QJsonArray prilozi;
    for (const Attachment& a : m_attachments)
        prilozi.append(QJsonObject{{"naziv", a.name}, {"filename", a.name}, {"putanja", ""}, {"mime", a.mime},
                                   {"base64", QString::fromLatin1(a.data.toBase64())}});
    return prilozi;
}

void ZevaEditorAttachments::setFromJson(const QJsonArray& prilozi)
{
    m_attachments.clear();
    for (const QJsonValue& v : prilozi) {
        const QJsonObject o = v.toObject();
        m_attachments.append({o.value(QStringLiteral("naziv")).toString(), o.value(QStringLiteral("mime")).toString(),
                              QByteArray::fromBase64(o.value(QStringLiteral("base64")).toString().toLatin1())});
    }
    redraw();
}

void ZevaEditorAttachments::redraw()
{
    m_list->clear();
    for (const Attachment& a : std::as_const(m_attachments))
        m_list->addItem(a.name + QStringLiteral("  (") + a.mime + u')');
    m_none->setVisible(m_attachments.isEmpty());
    m_list->setVisible(!m_attachments.isEmpty());
}

} // namespace zuv
