#include "erac/window/erac_xml_preview.h"

#include "erac/window/erac_detail_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

QCoro::Task<void> showEracXmlPreview(QWidget* context, EracXmlPreview preview)
{
    if (preview.text.isEmpty())
        preview.text = EracDetailDialog::xmlPreviewLines(QString::fromUtf8(preview.bytes), false).join(u'\n');
    if (!preview.saveLocation)
        preview.saveLocation = [](QWidget* at, const QString& suggested, const QString& filter) {
            return zuvAskSaveFileName(at, QStringLiteral("Sačuvaj"), suggested, filter);
        };
    // 1000 by 590 logical pixels; in a smaller window no larger than the surface leaves (40 on
    // each side), so that its text and actions stay in sight.
    const QWidget* window = context ? context->window() : nullptr;
    const QSize size(window ? std::min(1000, window->width() - 80) : 1000, window ? std::min(590, window->height() - 80) : 590);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [preview, size](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracXmlPreview"));
        dialog->setTitle(QStringLiteral("UBL / XML"));
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        const QString pathLine = preview.pathLine;
        // A long path is cut at the dialog's width with an ellipsis; its tooltip holds it whole.
        auto* path = new ZuvElidedLabel(pathLine.isEmpty() ? QStringLiteral("Putanja lokalnog XML fajla nije dostupna.") : pathLine, content);
        path->setObjectName(QStringLiteral("eracXmlPath"));
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont small(QStringLiteral("DejaVu Sans Mono"));
        small.setStyleHint(QFont::Monospace);
        small.setPointSizeF(path->font().pointSizeF() * 0.85);
        path->setFont(small);
        column->addWidget(path);
        // A text view of its own layout, so that the lines can stand apart.
        auto* view = new QTextEdit(content);
        view->setAcceptRichText(false);
        view->setPlainText(preview.text);
        view->setObjectName(QStringLiteral("eracXmlText"));
        view->setReadOnly(true);
        view->setLineWrapMode(QTextEdit::NoWrap);
        // Its bar stands whether or not the document is longer than the view.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Read only: Tab goes on to the actions.
        view->setTabChangesFocus(true);
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setStyleHint(QFont::Monospace);
        view->setFont(mono);
        // Tags read more easily with air between the lines.
        QTextCursor all(view->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spaced;
        spaced.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        all.mergeBlockFormat(spaced);
        column->addWidget(view, 1);
        // The text takes the keys when the dialog shows (the dialog would give them to its first
        // button).
        zuvSetInitialFocus(view);
        auto* saved = new QLabel(QStringLiteral("XML fajl je sačuvan."), content);
        saved->setObjectName(QStringLiteral("eracXmlSaved"));
        saved->hide();
        column->addWidget(saved);
        // The actions stand below a line.
        auto* divider = new QFrame(content);
        divider->setObjectName(QStringLiteral("eracXmlDivider"));
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setStyleSheet(QStringLiteral("color: #cfd8dc;"));
        column->addWidget(divider);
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
                // The system's own reason stays beside the Serbian sentence that names the file.
                const QString reason = QStringLiteral("Fajl %1 nije mogao da se upiše (%2).")
                                           .arg(QDir::toNativeSeparators(path), file.errorString());
                ZuvConfirmDialog::inform(dialog, reason, QStringLiteral("Čuvanje XML-a nije uspelo"),
                                         QStringLiteral("Zatvori"), 720);
                return;
            }
            dialog->setProperty("savedPath", path);
            // A short notice, gone by itself.
            saved->show();
            QTimer::singleShot(4000, saved, [saved] { saved->hide(); });
        });
        dialog->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        dialog->setMaximumDialogWidth(size.width());
        dialog->setFixedSize(size);
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

} // namespace zuv
