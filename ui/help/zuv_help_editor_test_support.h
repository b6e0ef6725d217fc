#pragma once

// What the help editor's tests share: finding widgets, typing, screenshots, documents to open and
// the fixture of the editor opened without a server.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/document/zuv_editor_pagination.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/zuv_attachment_editor.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_table_editing.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_image.h"
#include "ui/help/zuv_help_rtf_files.h"
#include "ui/help/zuv_rich_text.h"
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QBuffer>
#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QFontMetricsF>
#include <QTextCursor>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextEdit>
#include <QTimer>
#include <QProgressBar>
#include <qcoro/qcorotimer.h>
#include <QToolButton>
#include <QUuid>
#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zuv::help_editor_test {

template <typename T>
T* visible(const QString& name = {})
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible() && (name.isEmpty() || typed->objectName() == name))
            return typed;
    return nullptr;
}

inline QAbstractButton* button(const QString& text)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* b = qobject_cast<QAbstractButton*>(widget); b && b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// A tool button by its tooltip (the zoom row's buttons show signs).
inline QAbstractButton* toolButton(const QString& tip)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* b = qobject_cast<QToolButton*>(widget); b && b->isVisible() && b->toolTip() == tip)
            return b;
    return nullptr;
}

inline bool visibleText(const QString& text)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisible() && label->text() == text)
            return true;
    return false;
}

// Typed text as key events carrying it, letters like č and ž included.
inline void typeText(QWidget* target, const QString& text)
{
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, ch.isLetterOrNumber() && ch.unicode() < 128 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown,
                        Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

// The symbol chosen from "Spec. simboli" of the menu about to open.
inline void chooseSymbolSoon(const QString& chosen)
{
    QTimer::singleShot(100, [chosen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (action->menu() && action->text() == u"Spec. simboli")
                for (QAction* symbol : action->menu()->actions())
                    if (symbol->text().startsWith(chosen)) {
                        menu->close();
                        symbol->trigger();
                        return;
                    }
    });
}

inline QString screenshots()
{
    // Beside every other test's pictures, in the build folder, wherever the program is run from.
    const QString folder = zuv::test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

inline void shoot(QWidget* widget, const char* name)
{
    QWidget* window = widget->window();
    window->grab().save(screenshots() + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

inline QByteArray imageBytes(const char* format, QColor colour)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

inline QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("(did not finish)");
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
         + (process.exitCode() == 0 ? QString() : QStringLiteral("(exit %1)").arg(process.exitCode()));
}

// A source that opens the given delta under the title, never saved before.
inline std::function<QCoro::Task<ZuvHelpRepository::Opened>(ZuvHelpTopic)> opening(QString title, ZuvDocList delta)
{
    return [title, delta](ZuvHelpTopic) -> QCoro::Task<ZuvHelpRepository::Opened> {
        ZuvDocMap document;
        document.set(QStringLiteral("title"), title);
        document.set(QStringLiteral("delta"), ZuvDocValue(delta));
        ZuvHelpRepository::Opened opened{ZuvDocValue(std::move(document)), std::nullopt};
        co_return opened;
    };
}

// The editor's answer lands in `answer`, which outlives the test should the dialog close later.
inline QCoro::Task<> attach(QWidget* host, QVariantMap question, std::shared_ptr<std::optional<std::optional<QByteArray>>> answer)
{
    QCoro::Task<std::optional<QByteArray>> editing = showZuvAttachmentEditor(host, std::move(question));
    *answer = co_await std::move(editing);
}

// A note of a line, the table and a line, never saved before.
inline ZuvHelpEditorSettings tableNote(const ZuvHelpTable& table = ZuvHelpTable::empty(2, 2));

class ZuvAttachmentEditorTest : public ::testing::Test
{
protected:

    void SetUp() override
    {
        m_host.resize(1280, 1000);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    QVariantMap question() const
    {
        return {{"header", QVariantList{"Prodavac d.o.o.", "PIB 101010101"}},
                {"recipient", QVariantList{"Kupac a.d.", "Beograd"}},
                {"footer", QVariantList{"Hvala na saradnji"}}};
    }
    ZuvHelpEditor* waitEditor()
    {
        ZuvHelpEditor* editor = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (editor = visible<ZuvHelpEditor>()) && !editor->loading(); }, 10000));
        return editor;
    }
    // An AOP note opened on sheets.
    ZuvHelpEditor* openPaged(const ZuvDelta& loaded)
    {
        ZuvHelpEditorSettings settings;
        settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
        settings.source.open = opening(QStringLiteral("AOP Napomene"), loaded.toDocument());
        settings.paged = true;
        m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
        return waitEditor();
    }
    // The table note open with its table's grid holding the focus; null when it did not open.
    QTableWidget* openTable(const ZuvHelpTable& table, ZuvHelpEditor*& editor)
    {
        m_editing.emplace(showZuvHelpEditor(&m_host, tableNote(table)));
        editor = waitEditor();
        if (!editor || !editor->startTable(editor->controller()->delta().plainText().indexOf(QChar(0xFFFC))))
            return nullptr;
        QTableWidget* grid = editor->tableEditor();
        EXPECT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
        return grid;
    }
    // What the workstation answers the editors of the test's window, for this test only.
    void giveWorkstation(const std::function<void(ZuvHelpWorkstation&)>& change)
    {
        change(m_workstation);
        m_services->provide(m_workstation);
    }
    QWidget m_host;
    ZuvServices* m_services = new ZuvServices(&m_host);
    ZuvHelpWorkstation m_workstation;
    std::optional<QCoro::Task<bool>> m_editing;
};

// A note with an empty 2 × 2 table between two lines of text.
inline ZuvHelpEditorSettings tableNote(const ZuvHelpTable& table)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"),
                                   {ZuvHelpDocument::operation(QStringLiteral("Tabela:\n")),
                                    ZuvHelpDocument::operation(table.embed()),
                                    ZuvHelpDocument::operation(QStringLiteral("\nkraj\n"))});
    return settings;
}

// A cell of the first table as the editor's document holds it now.
inline ZuvDelta storedCell(ZuvHelpEditor* editor, int row, int column)
{
    const ZuvDelta document = editor->controller()->delta();
    for (const ZuvDeltaOp& op : document.ops())
        if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table"))) {
            const ZuvHelpTable table = ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table")));
            if (size_t(row) >= table.rows.size() || size_t(column) >= table.rows[size_t(row)].size())
                return ZuvDelta();
            return ZuvDelta::fromDocument(table.rows[size_t(row)][size_t(column)]);
        }
    return ZuvDelta();
}

// A press, a pull in five steps and a release, as a mouse does it; the widget may move meanwhile.
inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Pressed at `from` and moved by `by` in five steps, the button still held.
inline void pressAndMove(QWidget* widget, QPoint from, QPoint by)
{
    const QPoint start = widget->mapToGlobal(from);
    sendMouse(widget, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 5; ++step)
        sendMouse(widget, QEvent::MouseMove, start + by * step / 5, Qt::LeftButton);
}

inline void pull(QWidget* widget, QPoint from, QPoint by)
{
    pressAndMove(widget, from, by);
    sendMouse(widget, QEvent::MouseButtonRelease, widget->mapToGlobal(from) + by, Qt::NoButton);
}

inline ZuvHelpImageLayout imageLayoutAt(ZuvHelpEditor* editor, qsizetype offset)
{
    const ZuvDocMap attributes = editor->controller()->attributesAt(offset + 1);
    const ZuvDocValue* style = attributes.find(QStringLiteral("style"));
    return ZuvHelpImageLayout::parse(style ? *style : ZuvDocValue());
}

// The picture at `offset` as the viewport shows it.
inline QRect pictureOnScreen(ZuvHelpEditor* editor, qsizetype offset)
{
    QTextDocument* document = editor->controller()->document();
    const QRectF block = document->documentLayout()->blockBoundingRect(document->findBlock(int(offset)));
    const auto box = ZuvEmbedObject::imageBox(imageLayoutAt(editor, offset), 2, ZuvEmbedObject::availableWidth(document),
                                              document->defaultFont());
    return box.picture.translated(block.topLeft()).translated(0, -editor->body()->verticalScrollBar()->value()).toRect();
}

// A line typed, then a 200 × 100 picture of one colour inserted under it and selected by a click;
// false when the picture did not take the selection.
inline bool insertAndSelectPicture(ZuvHelpEditor* editor, const QString& line, const QColor& colour)
{
    QTextEdit* body = editor->body();
    body->setFocus();
    typeText(body, line);
    QTest::keyClick(body, Qt::Key_Return);
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    editor->insertImageBytes(png);
    if (editor->controller()->delta().plainText() != line + QStringLiteral("\n\uFFFC\n"))
        return false;
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, pictureOnScreen(editor, line.size() + 1).center());
    return QTest::qWaitFor([&] { return editor->imageView() != nullptr; }, 5000);
}

} // namespace zuv::help_editor_test
