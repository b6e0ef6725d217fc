// The note's attachments: added from a file or dropped on the editor, typed by their content, 10 MB
// each.

#include "zeva/zeva_edit_dialog.h"

#include "app/server/sifarnici_api_client.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "platform/app_error.h"
#include "platform/sef_units.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "zeva/detail/zeva_workflow_rules.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_editor_fisk.h"
#include "zeva/zeva_lookup_dialogs.h"
#include "fiscal/receipts/fisk_checks.h"
#include "fiscal/receipts/fisk_repository.h"
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_repository.h"
#include "zeva/zeva_row.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDate>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

void ZevaEditor::addAttachment(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        throw AppError(QStringLiteral("Prilog nije pronađen: ") + path);
    if (file.size() > kMaxAttachmentBytes)
        throw AppError(QStringLiteral("Prilog je veći od %1 MB: ").arg(kMaxAttachmentBytes / (1024 * 1024)) + QFileInfo(path).fileName());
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
    redrawAttachments();
}

QStringList ZevaEditor::attachmentNames() const
{
    QStringList names;
    for (const Attachment& a : m_attachments)
        names.append(a.name);
    return names;
}

void ZevaEditor::addAttachmentPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.trimmed().isEmpty())
            continue;
        try {
            addAttachment(path.trimmed());
        } catch (const AppError& e) {
            message(e.message());
        }
    }
}

void ZevaEditor::redrawAttachments()
{
    m_attachmentList->clear();
    for (const Attachment& a : std::as_const(m_attachments))
        m_attachmentList->addItem(a.name + QStringLiteral("  (") + a.mime + u')');
    m_noAttachments->setVisible(m_attachments.isEmpty());
    m_attachmentList->setVisible(!m_attachments.isEmpty());
}

void ZevaEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ZevaEditor::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    addAttachmentPaths(paths);
    event->acceptProposedAction();
}

} // namespace zuv
