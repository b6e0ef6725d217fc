#include "erac/window/erac_xml_preview.h"

#include "erac/window/erac_detail_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

QCoro::Task<void> showEracXmlPreview(QWidget* context, EracXmlPreview preview)
{
    if (preview.text.isEmpty())
        preview.text = EracDetailDialog::xmlPreviewLines(QString::fromUtf8(preview.bytes), false).join(u'\n');
    if (!preview.saveLocation)
        preview.saveLocation = [](QWidget* at, const QString& suggested, const QString& filter) {
            return zuvAskSaveFileName(at, QStringLiteral("Sačuvaj"), suggested, filter);
        };
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [preview](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracXmlPreview"));
        dialog->setTitle(QStringLiteral("UBL / XML"));
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        const QString pathLine = preview.pathLine;
        auto* path = new QLabel(pathLine.isEmpty() ? QStringLiteral("Putanja lokalnog XML fajla nije dostupna.") : pathLine, content);
        path->setObjectName(QStringLiteral("eracXmlPath"));
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont small(QStringLiteral("DejaVu Sans Mono"));
        small.setStyleHint(QFont::Monospace);
        small.setPointSizeF(path->font().pointSizeF() * 0.85);
        path->setFont(small);
        column->addWidget(path);
        auto* view = new QPlainTextEdit(preview.text, content);
        view->setObjectName(QStringLiteral("eracXmlText"));
        view->setReadOnly(true);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Its bar stands whether or not the document is longer than the view.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Read only: Tab goes on to the actions.
        view->setTabChangesFocus(true);
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setStyleHint(QFont::Monospace);
        view->setFont(mono);
        column->addWidget(view, 1);
        // The text takes the keys when the dialog shows (the dialog would give them to its first
        // button).
        zuvSetInitialFocus(view);
        auto* saved = new QLabel(QStringLiteral("XML fajl je sačuvan."), content);
        saved->setObjectName(QStringLiteral("eracXmlSaved"));
        saved->hide();
        column->addWidget(saved);
        dialog->setContent(content);
        // "Sačuvaj" at the left of the row, "Zatvori" at its right.
        QPushButton* save = dialog->addLeadingAction(QStringLiteral("Sačuvaj"));
        const QByteArray bytes = preview.bytes;
        const QString suggested = preview.suggestedName;
        const auto location = preview.saveLocation;
        QObject::connect(save, &QPushButton::clicked, dialog, [dialog, bytes, suggested, saved, location] {
            const QString path = location(dialog, suggested, QStringLiteral("XML dokument (*.xml)"));
            if (path.isEmpty())
                return;
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                ZuvConfirmDialog::inform(dialog, file.errorString(), QStringLiteral("Čuvanje XML-a nije uspelo"));
                return;
            }
            dialog->setProperty("savedPath", path);
            // A short notice, gone by itself.
            saved->show();
            QTimer::singleShot(4000, saved, [saved] { saved->hide(); });
        });
        dialog->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        // On the desktop the preview keeps its designed size of 1000 by 590 logical pixels.
        dialog->setMaximumDialogWidth(1000);
        dialog->setFixedSize(1000, 590);
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

} // namespace zuv
