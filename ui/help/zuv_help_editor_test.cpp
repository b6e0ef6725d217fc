// The help editor as the maker's support meets it: help asked for with Ctrl held opens the editor
// on a topic of the demo's zuv_server, keys type, format and continue lists, tables, pictures and
// symbols go in, find and replace report their texts, and a save stores the topic on the server.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_server_tool_checks.h"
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

namespace zuv {
namespace {

template <typename T>
T* visible(const QString& name = {})
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible() && (name.isEmpty() || typed->objectName() == name))
            return typed;
    return nullptr;
}

QAbstractButton* button(const QString& text)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* b = qobject_cast<QAbstractButton*>(widget); b && b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// A tool button by its tooltip (the zoom row's buttons show signs).
QAbstractButton* toolButton(const QString& tip)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* b = qobject_cast<QToolButton*>(widget); b && b->isVisible() && b->toolTip() == tip)
            return b;
    return nullptr;
}

bool visibleText(const QString& text)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisible() && label->text() == text)
            return true;
    return false;
}

// Typed text as key events carrying it, letters like č and ž included.
void typeText(QWidget* target, const QString& text)
{
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, ch.isLetterOrNumber() && ch.unicode() < 128 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown,
                        Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

QString screenshots()
{
    const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    return folder;
}

void shoot(QWidget* widget, const char* name)
{
    QWidget* window = widget->window();
    window->grab().save(screenshots() + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

QByteArray imageBytes(const char* format, QColor colour)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("(did not finish)");
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
         + (process.exitCode() == 0 ? QString() : QStringLiteral("(exit %1)").arg(process.exitCode()));
}

class ZuvHelpEditorServerTest : public test::ZuvServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerSuite::SetUpTestSuite();
        if (HasFatalFailure())
            return;
        // The maker's support signs in on its own server; here its session is put in place.
        s_support = QUuid::createUuid().toString(QUuid::WithoutBraces);
        sql::Database central(QDir(s_server->dataDir()).filePath(QStringLiteral("central.db")));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        central.execute(QStringLiteral("INSERT INTO sessions(token_hash, user_id, oper_id, created, expires) VALUES(?,?,?,?,?)"),
                        {QString::fromLatin1(QCryptographicHash::hash(s_support.toUtf8(), QCryptographicHash::Sha256).toHex()),
                         QStringLiteral("00000"), QStringLiteral("00"), now, now + 3600});
    }

    void SetUp() override
    {
        m_host.resize(1280, 1000);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        // Ctrl held by the maker's support is what the shell asks; here the test holds it.
        ZuvHelpHooks hooks;
        hooks.signedIn = [] { return true; };
        hooks.editRequested = [this] { return m_ctrl; };
        hooks.openEditor = [this](QWidget* context, ZuvHelpTopic topic) -> QCoro::Task<> {
            ZuvHelpEditorSettings settings;
            settings.topic = topic;
            settings.source = ZuvHelpEditorSource::of(std::make_shared<ZuvHelpRepository>(
                [] { return std::shared_ptr<ZuvHelpAssets>(); },
                [](QString action, QJsonObject fields) -> QCoro::Task<QJsonObject> {
                    fields.insert(QStringLiteral("firm_id"), QString());
                    fields.insert(QStringLiteral("pos_god"), QString());
                    const test::ServerAnswer answer = test::call(s_server->url(), "POST",
                                                                 QStringLiteral("/rob/reports/local/help/") + action, fields, s_support);
                    if (answer.status != 200)
                        throw AppError(answer.detail());
                    co_return answer.body;
                }));
            settings.symbolOwner = ZuvHelpSymbolOwner{s_server->url(), QStringLiteral("00000"), QStringLiteral("00"), QStringLiteral("dev")};
            settings.applicationFolder = m_appFolder.path();
            QCoro::Task<bool> editing = showZuvHelpEditor(context, std::move(settings));
            m_saved = co_await std::move(editing);
        };
        ZuvHelp::setHooks(std::move(hooks));
    }

    void TearDown() override
    {
        ZuvHelp::setHooks({});
        ZuvHelpEditor::setFilePicker({});
    }

    ZuvHelpEditor* openEditor()
    {
        m_ctrl = true;
        m_opening.emplace(ZuvHelp::open(&m_host, ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno"))));
        ZuvHelpEditor* editor = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            editor = visible<ZuvHelpEditor>();
            return editor && !editor->loading();
        }, 20000));
        return editor;
    }

    static void type(QWidget* target, const QString& text) { typeText(target, text); }

    static inline QString s_support;
    QWidget m_host;
    QTemporaryDir m_appFolder;
    bool m_ctrl = false;
    bool m_saved = false;
    std::optional<QCoro::Task<>> m_opening;
};

TEST_F(ZuvHelpEditorServerTest, SupportEditsADemoTopicByKeysAndSavesItOnTheServer)
{
    ZuvHelpEditor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    QTextEdit* body = editor->body();
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"Robno vodi magacine"));
    EXPECT_EQ(visible<QLineEdit>(QStringLiteral("zuvHelpEditorTitle"))->text(), QStringLiteral("Robno"));
    shoot(editor, "help_editor_continuous");

    // Type at the start, make the word bold and red.
    body->setFocus();
    QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
    type(body, QStringLiteral("Važno "));
    QTest::keyClick(body, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(body, Qt::Key_B, Qt::ControlModifier);
    QToolButton* red = nullptr;
    for (QToolButton* swatch : editor->findChildren<QToolButton*>())
        if (swatch->toolTip() == u"Crvena")
            red = swatch;
    ASSERT_NE(red, nullptr);
    QTest::mouseClick(red, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    const ZuvDelta styled = editor->controller()->delta().slice(0, 5);
    ASSERT_FALSE(styled.isEmpty());
    EXPECT_EQ(styled.ops().front().text, QStringLiteral("Važno"));
    EXPECT_TRUE(styled.ops().front().attributes.find(QStringLiteral("bold"))->isTrue());
    EXPECT_EQ(styled.ops().front().attributes.find(QStringLiteral("color"))->text(), QStringLiteral("#C62828"));
    EXPECT_EQ(red->text(), QStringLiteral("✓")) << "the caret's colour is marked";

    // A lettered list continues on Enter and a lone label ends it.
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_Return);
    type(body, QStringLiteral("a) prvo"));
    QTest::keyClick(body, Qt::Key_Return);
    EXPECT_EQ(body->textCursor().block().text(), QStringLiteral("b) "));
    type(body, QStringLiteral("drugo"));
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClick(body, Qt::Key_Return);
    EXPECT_EQ(body->textCursor().block().text(), QString());
    EXPECT_TRUE(editor->controller()->delta().plainText().contains(u"a) prvo\nb) drugo\n"));

    // "Nova tabela" of 3 rows and 4 columns, typed into its fields.
    QTest::mouseClick(button(QStringLiteral("Tabela")), Qt::LeftButton);
    QLineEdit* columns = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (columns = visible<QLineEdit>(QStringLiteral("new-table-columns"))) && columns->hasFocus(); }, 5000));
    shoot(columns, "new_table_dialog");
    type(columns, QStringLiteral("21"));
    QTest::keyClick(columns, Qt::Key_Return);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("zuvNewTableError"))->text(), QStringLiteral("Unesite 1–1000 redova i 1–20 kolona."));
    columns->selectAll();
    type(columns, QStringLiteral("4"));
    QLineEdit* rows = visible<QLineEdit>(QStringLiteral("new-table-rows"));
    rows->selectAll();
    type(rows, QStringLiteral("3"));
    const qsizetype embedsBefore = editor->controller()->delta().plainText().count(QChar(0xFFFC));
    QTest::keyClick(rows, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().count(QChar(0xFFFC)) > embedsBefore; }, 5000));
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    ZuvHelpTable inserted;
    int tables = 0;
    const ZuvDelta withTable = editor->controller()->delta();
    for (const ZuvDeltaOp& op : withTable.ops())
        if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")) && ++tables == 2)
            inserted = ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table")));
    ASSERT_EQ(tables, 2);
    EXPECT_EQ(inserted.rows.size(), 3u);
    EXPECT_EQ(inserted.widths.size(), 4);
    EXPECT_TRUE(inserted.hasHeader());

    // The new table is edited in place: Tab fills its cells, Shift+Right selects a block made bold,
    // and a column is deleted from the table's commands.
    QTableWidget* grid = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (grid = editor->tableEditor()) && grid->isVisible(); }, 5000));
    // Keys go where the focus is: the grid, then the cell editor the first key opened.
    auto focused = [grid] { return QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(grid); };
    for (const char* text : {"Šifra", "Naziv", "Cena", "Količina", "1", "Čaj"}) {
        for (QChar ch : QString::fromUtf8(text))
            typeText(focused(), QString(ch));
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    grid->setFocus();
    grid->setCurrentCell(0, 0);
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_B, Qt::ControlModifier);
    grid->setCurrentCell(0, 2);
    editor->tableStructure(QStringLiteral("deleteColumn"));
    shoot(grid, "inline_table");
    auto editedTable = [&] {
        const ZuvDelta now = editor->controller()->delta();
        int seen = 0;
        for (const ZuvDeltaOp& op : now.ops())
            if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")) && ++seen == 2)
                return ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table")));
        return ZuvHelpTable();
    };
    const ZuvHelpTable filled = editedTable();
    ASSERT_EQ(filled.widths.size(), 3);
    ASSERT_EQ(filled.rows.size(), 3u);
    auto cellText = [](const ZuvHelpTable::Cell& cell) {
        QString text;
        for (const ZuvDocValue& op : cell)
            text += op.map().find(QStringLiteral("insert"))->text();
        return text;
    };
    EXPECT_EQ(cellText(filled.rows[0][0]), QStringLiteral("Šifra\n"));
    EXPECT_EQ(cellText(filled.rows[0][1]), QStringLiteral("Naziv\n"));
    EXPECT_EQ(cellText(filled.rows[0][2]), QStringLiteral("Količina\n")) << "the third column was deleted";
    EXPECT_EQ(cellText(filled.rows[1][1]), QStringLiteral("Čaj\n"));
    EXPECT_EQ(filled.cellBackground(0, 0), QStringLiteral("#E0E0E0")) << "the header grey stays";
    const QByteArray firstCell = zuvDocJson(ZuvDocValue(filled.rows[0][0]));
    EXPECT_TRUE(firstCell.contains(R"("bold":true)")) << firstCell.toStdString();
    EXPECT_FALSE(zuvDocJson(ZuvDocValue(filled.rows[0][2])).contains("bold"));
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->tableEditor(); }, 5000));
    EXPECT_TRUE(editor->controller()->delta().plainText().endsWith(u"b) drugo\n\uFFFC\n"))
        << "typing in the table reaches only the table: " << editor->controller()->delta().plainText().right(30).toUtf8().toHex(' ').toStdString();

    // A PNG, a JPEG and a WebP, each a PNG picture in the document.
    QTemporaryDir pictures;
    int pictureCount = 0;
    for (const char* format : {"PNG", "JPEG", "WEBP"}) {
        const QString path = pictures.filePath(QStringLiteral("slika.") + QString::fromLatin1(format).toLower());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(imageBytes(format, QColor(0x15, 0x65, 0xc0)));
        file.close();
        ZuvHelpEditor::setFilePicker([path](QWidget*) { return path; });
        QTest::mouseClick(button(QStringLiteral("Umetni sliku")), Qt::LeftButton);
        EXPECT_TRUE(editor->warning().isEmpty()) << format << ": " << editor->warning().toStdString();
        ++pictureCount;
    }
    int images = 0;
    const ZuvDelta withImages = editor->controller()->delta();
    for (const ZuvDeltaOp& op : withImages.ops())
        if (op.isEmbed() && op.embed.map().contains(QStringLiteral("image"))) {
            ++images;
            EXPECT_TRUE(op.embed.map().find(QStringLiteral("image"))->text().startsWith(u"data:image/png;base64,"));
        }
    EXPECT_EQ(images, 1 + pictureCount);

    // A symbol from "Spec. simboli" of the body's menu shows in the recent row.
    QTimer::singleShot(100, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (action->menu() && action->text() == u"Spec. simboli")
                for (QAction* symbol : action->menu()->actions())
                    if (symbol->text().startsWith(u"★")) {
                        menu->close();
                        symbol->trigger();
                    }
    });
    emit body->customContextMenuRequested(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->recentSymbols().value(0) == u"★"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("★")) != nullptr; }, 5000)) << "the recent row";
    EXPECT_TRUE(editor->controller()->delta().plainText().contains(u'★'));

    // Find: the hit's number among all; replace all: one change, one undo.
    QTest::keyClick(body, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* query = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (query = visible<QLineEdit>(QStringLiteral("zuvHelpFindQuery"))) != nullptr; }, 5000));
    type(query, QStringLiteral("DOKUMENT"));
    QTest::keyClick(query, Qt::Key_Return);
    QLabel* status = visible<QLabel>(QStringLiteral("zuvHelpFindStatus"));
    EXPECT_TRUE(status->text().startsWith(u"Pronađeno: 1/")) << status->text().toStdString();
    shoot(query, "find_dialog");
    QTest::keyClick(query, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QLineEdit>(QStringLiteral("zuvHelpFindQuery")); }, 5000));
    // The editor takes the focus back with the hit selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->findOpen(); }, 5000));
    EXPECT_TRUE(body->hasFocus());
    EXPECT_EQ(body->textCursor().selectedText().toLower(), QStringLiteral("dokument"));

    const QString beforeReplace = editor->controller()->delta().plainText();
    const int hits = int(ZuvHelpSearch::matches(editor->controller()->delta(), QStringLiteral("dokument"), false).size());
    ASSERT_GE(hits, 2);
    QTest::keyClick(body, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (query = visible<QLineEdit>(QStringLiteral("zuvHelpFindQuery"))) != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return query->selectedText() == u"DOKUMENT"; }, 5000)) << "the query comes back selected";
    QLineEdit* replacement = visible<QLineEdit>(QStringLiteral("zuvHelpFindReplacement"));
    type(replacement, QStringLiteral("spis"));
    QTest::mouseClick(button(QStringLiteral("Zameni sve")), Qt::LeftButton);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("zuvHelpFindStatus"))->text(), QStringLiteral("Zamenjeno pojavljivanja: %1").arg(hits));
    QTest::mouseClick(button(QStringLiteral("Zatvori")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->findOpen(); }, 5000));
    EXPECT_FALSE(editor->controller()->delta().plainText().contains(QStringLiteral("dokument"), Qt::CaseInsensitive));
    editor->controller()->document()->undo();
    EXPECT_EQ(editor->controller()->delta().plainText(), beforeReplace);
    shoot(editor, "help_editor_edited");

    // Save: the server stores the topic, its PDF shows the new text.
    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saving() && !editor->dirty(); }, 30000));
    EXPECT_TRUE(editor->warning().startsWith(u"Tema je sačuvana na serveru.")) << editor->warning().toStdString();
    const QString pdf = QDir(s_server->dataDir()).filePath(QStringLiteral("assets/DOC/Help/help_robno.pdf"));
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(u"Važno")) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(u"b) drugo")) << text.left(400).toStdString();

    // Closing with a change asks; "Odustani" keeps it open, "Ne čuvaj" closes.
    type(body, QStringLiteral("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    QTest::keyClick(body, Qt::Key_Escape);
    const bool asked = QTest::qWaitFor([&] { return button(QStringLiteral("Ne čuvaj")) != nullptr; }, 5000);
    if (!asked) {
        QStringList texts;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* b = qobject_cast<QAbstractButton*>(widget); b && b->isVisible())
                texts << b->text();
        ADD_FAILURE() << texts.join(u'|').toStdString() << " editor " << (visible<ZuvHelpEditor>() != nullptr);
    }
    ASSERT_TRUE(asked);
    bool question = false;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisible() && label->text() == u"Želite li da sačuvate promene?")
            question = true;
    EXPECT_TRUE(question) << "the question's text";
    EXPECT_TRUE(button(QStringLiteral("Sačuvaj")));
    QTest::mouseClick(button(QStringLiteral("Odustani")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button(QStringLiteral("Ne čuvaj")) && !editor->closing(); }, 5000));
    EXPECT_TRUE(visible<ZuvHelpEditor>());
    EXPECT_TRUE(editor->dirty()) << "the change is kept";
    QTest::keyClick(body, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Ne čuvaj")) != nullptr; }, 5000));
    QTest::mouseClick(button(QStringLiteral("Ne čuvaj")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<ZuvHelpEditor>(); }, 5000));
    EXPECT_FALSE(m_saved);
}

TEST_F(ZuvHelpEditorServerTest, WithoutCtrlHelpIsNotEditedAndAnOrdinaryTokenIsRefused)
{
    // The editor opens only for edit mode; the server refuses anyone but the maker's support.
    const test::ServerAnswer refused = test::call(s_server->url(), "POST", QStringLiteral("/rob/reports/local/help/open"),
                                                  {{"id", "module:R"}, {"title", "Robno"}, {"edit_requested", true}, {"firm_id", ""}, {"pos_god", ""}},
                                                  QStringLiteral("not-a-session"));
    EXPECT_NE(refused.status, 200);
    m_ctrl = false;
    ZuvHelpHooks hooks = ZuvHelp::hooks();
    int edits = 0;
    hooks.openEditor = [&edits](QWidget*, ZuvHelpTopic) -> QCoro::Task<> {
        ++edits;
        co_return;
    };
    hooks.openWindow = [](ZuvHelpTopic) -> QCoro::Task<> { co_return; };
    ZuvHelp::setHooks(hooks);
    QCoro::Task<> opening = ZuvHelp::open(&m_host, ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno")));
    EXPECT_EQ(edits, 0);
}

// A source that opens the given delta under the title, never saved before.
std::function<QCoro::Task<ZuvHelpRepository::Opened>(ZuvHelpTopic)> opening(QString title, ZuvDocList delta)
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
QCoro::Task<> attach(QWidget* host, QVariantMap question, std::shared_ptr<std::optional<std::optional<QByteArray>>> answer)
{
    QCoro::Task<std::optional<QByteArray>> editing = showZuvAttachmentEditor(host, std::move(question));
    *answer = co_await std::move(editing);
}

// A note of a line, the table and a line, never saved before.
ZuvHelpEditorSettings tableNote(const ZuvHelpTable& table = ZuvHelpTable::empty(2, 2));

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
    QWidget m_host;
    std::optional<QCoro::Task<bool>> m_editing;
};

TEST_F(ZuvAttachmentEditorTest, PagesAreInsertedAndDeletedByKeysAndTheConfirmedDocumentIsAPdf)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    auto& result = *answer;
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(button(QStringLiteral("Dodaj kao prilog")));
    EXPECT_TRUE(button(QStringLiteral("a), b), c)"))) << "the lettered list is in the zoom row";
    QTextEdit* body = editor->body();
    // The page is an A4 sheet at the view's scale, with its 40-point margins scaled alike.
    const QRect sheet = editor->sheet();
    const double scale = sheet.width() / 595.28;
    EXPECT_GT(scale, 0.25);
    EXPECT_NEAR(sheet.height(), 841.89 * scale, 2);
    const QRectF column = body->document()->documentLayout()->blockBoundingRect(body->document()->begin());
    EXPECT_NEAR(body->viewport()->x() + column.left() - sheet.x(), 40 * scale, 1);
    EXPECT_NEAR(sheet.right() - (body->viewport()->x() + column.right()), 40 * scale, 2);
    EXPECT_NEAR(body->cursorRect().top() - (sheet.y() - body->viewport()->y()), 40 * scale, 2) << "the text starts under the top margin";
    EXPECT_GE(sheet.x(), 16) << "the grey desk shows around the sheet";
    body->setFocus();
    typeText(body, QStringLiteral("Napomena uz račun"));
    // Lettered lists continue in the paged layout as in the continuous one.
    QTest::keyClick(body, Qt::Key_Return);
    typeText(body, QStringLiteral("a) isporuka"));
    QTest::keyClick(body, Qt::Key_Return);
    EXPECT_EQ(body->textCursor().block().text(), QStringLiteral("b) "));
    typeText(body, QStringLiteral("plaćanje"));
    // Ctrl+Enter in the middle of a line: the text after the caret opens the next sheet.
    typeText(body, QStringLiteral("Druga strana"));
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(body, Qt::Key_Left);
    QTest::keyClick(body, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000)) << editor->pageLabel().toStdString();
    const qsizetype second = editor->pageStarts()[1];
    EXPECT_EQ(editor->controller()->delta().plainText().mid(second), QStringLiteral("\nDruga strana\n"));
    EXPECT_EQ(body->textCursor().position(), second + 1) << "the caret opens the second sheet";
    EXPECT_GT(body->cursorRect().top(), editor->sheet().bottom() - body->viewport()->y()) << "on a sheet of its own, below the first";
    EXPECT_TRUE(editor->pageLabel().endsWith(u"/2")) << editor->pageLabel().toStdString();
    // "Umetni stranicu" puts an empty sheet after the one in view and shows it.
    body->verticalScrollBar()->setValue(0);
    ASSERT_EQ(editor->visiblePage(), 1);
    QTest::mouseClick(button(QStringLiteral("Umetni stranicu")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageLabel() == u"Str. 2/3"; }, 5000)) << editor->pageLabel().toStdString();
    EXPECT_EQ(editor->controller()->delta().plainText().mid(second), QStringLiteral("\n\f\nDruga strana\n"));
    EXPECT_EQ(body->textCursor().position(), editor->pageStarts()[1] + 1) << "the caret stands on the new sheet";
    shoot(editor, "attachment_editor_paged");
    // Zoom: steps of a tenth, the sheet and its type grow alike, "Pun prikaz (100%)" goes back.
    const QRect before = editor->sheet();
    const double lineHeight = body->cursorRect().height();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("zuvHelpEditorZoom"))->text(), QStringLiteral("130%"));
    // (The type's resolution is a whole number of dots per inch, so the steps are near a tenth.)
    EXPECT_NEAR(double(editor->sheet().width()) / before.width(), 1.3, 0.02);
    EXPECT_NEAR(editor->sheet().height(), editor->sheet().width() * 841.89 / 595.28, 3) << "an A4 sheet at every zoom";
    EXPECT_NEAR(body->cursorRect().height() / lineHeight, 1.3, 0.1) << "the type is zoomed with the sheet";
    EXPECT_EQ(editor->pageStarts().size(), 3u) << "a page holds the same text at every zoom";
    shoot(editor, "attachment_editor_zoomed");
    QTest::mouseClick(toolButton(QStringLiteral("Pun prikaz (100%)")), Qt::LeftButton);
    EXPECT_EQ(editor->sheet().width(), before.width());
    for (int i = 0; i < 30; ++i)
        QTest::mouseClick(toolButton(QStringLiteral("Umanji prikaz")), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(editor->zoom(), 0.5);
    QTest::mouseClick(toolButton(QStringLiteral("Pun prikaz (100%)")), Qt::LeftButton);
    // "Obriši stranicu" asks about the page in view (the empty one) and takes it with its break.
    editor->setZoom(1.0);
    QTest::mouseClick(button(QStringLiteral("Umetni stranicu")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 4; }, 5000));
    const QString withBlank = editor->controller()->delta().plainText();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->visiblePage() == 2; }, 5000)) << editor->pageLabel().toStdString();
    QTest::mouseClick(button(QStringLiteral("Obriši stranicu")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Obriši")) != nullptr; }, 5000));
    EXPECT_TRUE(visibleText(QStringLiteral("Obrisati stranicu 2 i njen sadržaj? Brisanje možete poništiti komandom Undo.")));
    QTest::mouseClick(button(QStringLiteral("Obriši")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 3; }, 5000)) << editor->pageLabel().toStdString();
    EXPECT_EQ(editor->controller()->delta().plainText().mid(second), QStringLiteral("\n\f\nDruga strana\n"));
    // One undo brings the page back, as the question says.
    editor->controller()->document()->undo();
    EXPECT_EQ(editor->controller()->delta().plainText(), withBlank);
    editor->controller()->document()->redo();
    EXPECT_TRUE(editor->controller()->delta().plainText().contains(u"Druga strana"));

    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    ASSERT_TRUE(result->has_value());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prilog.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(**result);
    file.close();
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).contains(u"(exit"), false);
    const QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (const char* line : {"Prodavac d.o.o.", "Kupac a.d.", "Hvala na saradnji", "Napomena uz račun", "b) plaćanje", "Druga strana"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << " in " << text.toStdString();
}

TEST_F(ZuvAttachmentEditorTest, ResizingTheSheetAddsNothingToUndoSoCtrlZTakesBackTheTyping)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    ASSERT_FALSE(body->document()->isUndoAvailable());
    typeText(body, QStringLiteral("Napomena"));
    const QRect wide = editor->sheet();
    const QSize size = editor->size();
    // Narrower, then back: the sheet, its side margins and its type follow the width each time.
    const double lineHeight = body->cursorRect().height();
    editor->resize(size.width() - 300, size.height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->sheet().width() < wide.width(); }, 5000));
    const QRect narrow = editor->sheet();
    const double left = body->document()->documentLayout()->blockBoundingRect(body->document()->begin()).left();
    EXPECT_NEAR(body->viewport()->x() + left - narrow.x(), 40 * narrow.width() / 595.28, 1);
    EXPECT_NEAR(body->cursorRect().height() / lineHeight, double(narrow.width()) / wide.width(), 0.1);
    editor->resize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->sheet().width() == wide.width(); }, 5000));
    EXPECT_FALSE(body->document()->isRedoAvailable());
    // The first Ctrl+Z takes back what was typed and leaves nothing to undo (a resize is no step
    // of the user's), Ctrl+Y puts it back.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(editor->controller()->delta().plainText().contains(u"Napomena"));
    EXPECT_FALSE(body->document()->isUndoAvailable()) << "a resize is no step of the user's";
    QTest::keyClick(body, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(editor->controller()->delta().plainText().contains(u"Napomena"));
    EXPECT_EQ(editor->sheet(), wide);

    // Zoomed wider than the view, the whole sheet scrolls sideways, its white side margins with
    // the text: End takes the view along to the line's end.
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    const QRect zoomed = editor->sheet();
    ASSERT_GT(zoomed.width(), body->viewport()->width());
    QScrollBar* across = body->horizontalScrollBar();
    EXPECT_NEAR(across->maximum(), zoomed.width() - body->viewport()->width(), 2) << "both side margins can be reached";
    body->setFocus();
    typeText(body, QStringLiteral(" uz račun broj 2026-0001 za isporuku robe i usluga po ugovoru"));
    QTest::keyClick(body, Qt::Key_Home);
    across->setValue(0);
    EXPECT_EQ(editor->sheet().x(), body->viewport()->x()) << "the left margin in view";
    QTest::keyClick(body, Qt::Key_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return across->value() > 0; }, 5000));
    const double textLeft = body->document()->documentLayout()->blockBoundingRect(body->document()->begin()).left() - across->value();
    EXPECT_EQ(editor->sheet().x(), body->viewport()->x() - across->value()) << "the sheet moved with the text";
    EXPECT_NEAR(body->viewport()->x() + textLeft - editor->sheet().x(), 40 * zoomed.width() / 595.28, 1);
    across->setValue(across->maximum());
    EXPECT_NEAR(editor->sheet().right(), body->viewport()->geometry().right(), 2) << "the right margin in view";
}

TEST_F(ZuvAttachmentEditorTest, LeavingAsksAndNoAnswersCancelAndAnOversizedPdfIsRefused)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    auto& result = *answer;
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    // Even untouched, leaving asks whether to attach.
    QTest::keyClick(editor->body(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Ne")) != nullptr; }, 5000));
    QTest::mouseClick(button(QStringLiteral("Ne")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_FALSE(result->has_value());

    // The host's limit is checked before the editor closes.
    ZuvDocMap document;
    document.set(QStringLiteral("title"), QStringLiteral("Prilog eRačunu"));
    ZuvDocMap line;
    line.set(QStringLiteral("insert"), QStringLiteral("kratko\n"));
    document.set(QStringLiteral("delta"), ZuvDocList{ZuvDocValue(line)});
    EXPECT_LT(zuvAttachmentPdf(ZuvDocValue(document), question()).size(), kZuvAttachmentLimit);
    EXPECT_NO_THROW(zuvCheckAttachmentSize(QByteArray(kZuvAttachmentLimit, 'x')));
    try {
        zuvCheckAttachmentSize(QByteArray(kZuvAttachmentLimit + 1, 'x'));
        ADD_FAILURE() << "an attachment over 8 MiB passed";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Prilog mora biti PDF do 8 MB"));
    }
}

TEST_F(ZuvAttachmentEditorTest, PastedRichTextIsCleanedAndAPastedPictureBecomesAPngEmbed)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
        QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    // Rich text from outside: a script link and an unknown font do not come in, bold does.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>jako</b> <a href=\"javascript:alert(1)\">veza</a> <span style=\"font-family:Comic Sans MS\">slova</span>"));
    QGuiApplication::clipboard()->setMimeData(rich);
    ZuvHelpEditor::setClipboardReader([] { return std::pair<std::optional<QByteArray>, QString>{std::nullopt, QString()}; });
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().startsWith(u"jako veza slova"); }, 5000))
        << editor->controller()->delta().plainText().toStdString();
    const QByteArray json = zuvDocJson(ZuvDocValue(editor->controller()->delta().toDocument()));
    EXPECT_FALSE(json.contains("javascript")) << json.toStdString();
    EXPECT_FALSE(json.contains("Comic")) << json.toStdString();
    EXPECT_TRUE(json.contains(R"({"insert":"jako","attributes":{"bold":true}})")) << json.toStdString();

    // The host's clipboard holds a picture: busy twice, then the bytes.
    int calls = 0;
    const QByteArray jpeg = imageBytes("JPEG", Qt::red);
    ZuvHelpEditor::setClipboardReader([&calls, jpeg] {
        ++calls;
        return calls < 3 ? std::pair<std::optional<QByteArray>, QString>{std::nullopt, QStringLiteral("CLIPBOARD_BUSY\nzauzeto")}
                         : std::pair<std::optional<QByteArray>, QString>{jpeg, QString()};
    });
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().contains(QChar(0xFFFC)); }, 5000));
    EXPECT_EQ(calls, 3);
    // Still busy after three tries: the paste says so.
    calls = -10;
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->warning().isEmpty(); }, 5000));
    EXPECT_EQ(editor->warning(), QStringLiteral("Lepljenje nije uspelo: zauzeto"));
    ZuvHelpEditor::setClipboardReader({});
}

// 100,000 nested tags would hold the editor for a minute in Qt's reading of HTML: such a paste
// comes in as its plain text, and the editor says why its formatting did not.
TEST_F(ZuvAttachmentEditorTest, APasteNestedTooDeepComesInAsItsPlainText)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    ZuvHelpEditor::setClipboardReader([] { return std::pair<std::optional<QByteArray>, QString>{std::nullopt, QString()}; });
    for (const bool withText : {true, false}) {
        auto* deep = new QMimeData;
        deep->setHtml(QStringLiteral("<b>").repeated(100000) + QStringLiteral("duboko") + QStringLiteral("</b>").repeated(100000));
        if (withText)
            deep->setText(QStringLiteral("duboko"));
        QGuiApplication::clipboard()->setMimeData(deep);
        QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().contains(u"duboko"); }, 5000))
            << editor->controller()->delta().plainText().toStdString();
        const QByteArray json = zuvDocJson(ZuvDocValue(editor->controller()->delta().toDocument()));
        EXPECT_FALSE(json.contains("bold")) << json.toStdString();
        EXPECT_EQ(editor->warning(), QStringLiteral("Oblikovanje nalepljenog sadržaja je preduboko ugnežđeno; nalepljen je samo tekst."));
        QTest::keyClick(body, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(body, Qt::Key_Delete);
    }
    ZuvHelpEditor::setClipboardReader({});
}

TEST_F(ZuvAttachmentEditorTest, APictureMovesAsOneChangeAndACopyOfItPastesWhole)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    typeText(body, QStringLiteral("ab"));
    QTest::keyClick(body, Qt::Key_Home);
    editor->insertImageBytes(imageBytes("PNG", Qt::green));
    ASSERT_EQ(editor->controller()->delta().plainText(), QStringLiteral("\uFFFCab\n"));
    const ZuvDelta before = editor->controller()->delta();
    shoot(editor, "image_in_text");

    // Moved after "a": one change, one undo puts it back with its layout.
    ASSERT_TRUE(editor->moveEmbed(0, 2));
    EXPECT_EQ(editor->controller()->delta().plainText(), QStringLiteral("a\uFFFCb\n"));
    editor->controller()->document()->undo();
    EXPECT_EQ(editor->controller()->delta(), before);
    EXPECT_FALSE(editor->moveEmbed(1, 2)) << "only a picture or a table moves";

    // Copied and pasted, the picture comes back whole (not as an empty object).
    ZuvHelpEditor::setClipboardReader([] { return std::pair<std::optional<QByteArray>, QString>{std::nullopt, QString()}; });
    QTextCursor select = body->textCursor();
    select.setPosition(0);
    select.setPosition(1, QTextCursor::KeepAnchor);
    body->setTextCursor(select);
    body->copy();
    QTest::keyClick(body, Qt::Key_End);
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText() == u"\uFFFCab\uFFFC\n"; }, 5000))
        << editor->controller()->delta().plainText().toStdString() << editor->warning().toStdString()
        << QGuiApplication::clipboard()->mimeData()->formats().join(u',').toStdString();
    const ZuvDelta pasted = editor->controller()->delta().slice(3, 4);
    EXPECT_EQ(pasted.ops().front().embed, before.slice(0, 1).ops().front().embed);
    ZuvHelpEditor::setClipboardReader({});
}

// A press, a pull in five steps and a release, as a mouse does it; the widget may move meanwhile.
void pull(QWidget* widget, QPoint from, QPoint by)
{
    const QPoint start = widget->mapToGlobal(from);
    auto send = [widget](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 5; ++step)
        send(QEvent::MouseMove, start + by * step / 5, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + by, Qt::NoButton);
}

ZuvHelpImageLayout imageLayoutAt(ZuvHelpEditor* editor, qsizetype offset)
{
    const ZuvDocMap attributes = editor->controller()->attributesAt(offset + 1);
    const ZuvDocValue* style = attributes.find(QStringLiteral("style"));
    return ZuvHelpImageLayout::parse(style ? *style : ZuvDocValue());
}

// The picture at `offset` as the viewport shows it.
QRect pictureOnScreen(ZuvHelpEditor* editor, qsizetype offset)
{
    QTextDocument* document = editor->controller()->document();
    const QRectF block = document->documentLayout()->blockBoundingRect(document->findBlock(int(offset)));
    const auto box = ZuvEmbedObject::imageBox(imageLayoutAt(editor, offset), 2, ZuvEmbedObject::availableWidth(document),
                                              document->defaultFont());
    return box.picture.translated(block.topLeft()).translated(0, -editor->body()->verticalScrollBar()->value()).toRect();
}

TEST_F(ZuvAttachmentEditorTest, ASelectedPictureIsResizedGivenSideTextMovedAndPutBackByOneUndo)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    QTextDocument* document = editor->controller()->document();
    body->setFocus();
    typeText(body, QStringLiteral("prvi"));
    QTest::keyClick(body, Qt::Key_Return);
    typeText(body, QStringLiteral("drugi"));
    QTest::keyClick(body, Qt::Key_Home);
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClick(body, Qt::Key_Up);
    ASSERT_EQ(editor->controller()->delta().plainText(), QStringLiteral("prvi\n\ndrugi\n"));
    ASSERT_EQ(body->textCursor().position(), 5);
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(QColor(0x15, 0x65, 0xc0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    editor->insertImageBytes(png);
    ASSERT_EQ(editor->controller()->delta().plainText(), QStringLiteral("prvi\n\uFFFC\ndrugi\n"));

    // A click on the picture selects it: frame, handle and tools.
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, pictureOnScreen(editor, 5).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->imageView() != nullptr; }, 5000));
    auto* handle = editor->findChild<QWidget*>(QStringLiteral("help-image-resize:5"));
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->isVisible());
    const QComboBox* modeBox = editor->findChild<QComboBox*>(QStringLiteral("help-image-text-mode"));
    ASSERT_NE(modeBox, nullptr);
    EXPECT_EQ(modeBox->currentText(), QStringLiteral("Bez teksta uz sliku"));

    // The handle pulled 30 pixels down widens a picture twice as wide as high by 60 pixels.
    const ZuvDelta beforeResize = editor->controller()->delta();
    pull(handle, QPoint(10, 10), QPoint(0, 30));
    const double available = ZuvEmbedObject::availableWidth(document);
    ASSERT_TRUE(QTest::qWaitFor([&] { return imageLayoutAt(editor, 5).width > 50; }, 5000));
    EXPECT_NEAR(imageLayoutAt(editor, 5).width, 50 + 60 / available * 100, 0.01);
    const ZuvDelta resized = editor->controller()->delta();
    document->undo();
    EXPECT_EQ(editor->controller()->delta(), beforeResize) << "a resize is one undo step";
    document->redo();
    ASSERT_EQ(editor->controller()->delta(), resized);
    ASSERT_TRUE(editor->imageView()) << "the picture stays selected";

    // Text on the right, typed into its field by keys without the field losing the focus.
    auto* mode = editor->findChild<QComboBox*>(QStringLiteral("help-image-text-mode"));
    mode->setFocus();
    QTest::keyClick(mode, Qt::Key_Down);
    QTest::keyClick(mode, Qt::Key_Down);
    ASSERT_EQ(imageLayoutAt(editor, 5).text, QStringLiteral("right"));
    auto* right = editor->findChild<QPlainTextEdit*>(QStringLiteral("help-image-text:right:5"));
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->isVisible(); }, 5000));
    EXPECT_FALSE(editor->findChild<QPlainTextEdit*>(QStringLiteral("help-image-text:left:5"))->isVisible());
    QTest::mouseClick(right->viewport(), Qt::LeftButton);
    right->setFocus();
    const ZuvDelta beforeTyping = editor->controller()->delta();
    typeText(right, QStringLiteral("opis slike č"));
    EXPECT_EQ(imageLayoutAt(editor, 5).right, QStringLiteral("opis slike č"));
    EXPECT_TRUE(right->hasFocus()) << "every keystroke is written, the focus stays in the field";
    document->undo();
    EXPECT_EQ(editor->controller()->delta(), beforeTyping) << "the typing of one visit is one undo step";
    document->redo();
    ASSERT_EQ(imageLayoutAt(editor, 5).right, QStringLiteral("opis slike č"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->toPlainText() == u"opis slike č"; }, 5000)) << "the field follows undo and redo";
    shoot(editor, "selected_image");
    QTest::keyClick(right, Qt::Key_Tab);
    EXPECT_TRUE(body->hasFocus()) << "Tab with no text on the other side goes back to the document";
    const ZuvDelta beforeMove = editor->controller()->delta();
    const double widthBefore = imageLayoutAt(editor, 5).width;

    // Dragged onto the line of "drugi": it goes to that line's start, its old line stays empty.
    ZuvHelpImageView* view = editor->imageView();
    ASSERT_NE(view, nullptr);
    const QPoint grab = view->mapFromGlobal(body->viewport()->mapToGlobal(pictureOnScreen(editor, 5).center()));
    QTextCursor target(document);
    target.setPosition(9);
    const QPoint drop = view->mapFromGlobal(body->viewport()->mapToGlobal(body->cursorRect(target).center()));
    pull(view, grab, drop - grab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText() == u"prvi\n\n\uFFFC\ndrugi\n"; }, 5000))
        << editor->controller()->delta().plainText().toUtf8().toHex(' ').toStdString();
    const ZuvHelpImageLayout moved = imageLayoutAt(editor, 6);
    EXPECT_EQ(moved.right, QStringLiteral("opis slike č"));
    EXPECT_EQ(moved.text, QStringLiteral("right"));
    EXPECT_NEAR(moved.width, widthBefore, 0.001);
    EXPECT_GE(moved.y, 0);
    EXPECT_LE(moved.y, 100);

    // One undo puts it back whole, layout and side text included.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta() == beforeMove; }, 5000))
        << editor->controller()->delta().plainText().toUtf8().toHex(' ').toStdString();
}

TEST_F(ZuvAttachmentEditorTest, APictureDraggedInItsPlaceOnlyShiftsAndItsToolsKeepWidthsAndOffsetsInRange)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    typeText(body, QStringLiteral("tekst"));
    QTest::keyClick(body, Qt::Key_Return);
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(QColor(0x2e, 0x7d, 0x32));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    editor->insertImageBytes(png);
    const QString text = editor->controller()->delta().plainText();
    ASSERT_EQ(text, QStringLiteral("tekst\n\uFFFC\n"));
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, pictureOnScreen(editor, 6).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->imageView() != nullptr; }, 5000));
    ZuvHelpImageView* view = editor->imageView();
    const double available = ZuvEmbedObject::availableWidth(editor->controller()->document());

    // Dragged 40 pixels right and 20 down within its own line: only x and y change.
    const QPoint grab = view->mapFromGlobal(body->viewport()->mapToGlobal(pictureOnScreen(editor, 6).center()));
    pull(view, grab, QPoint(40, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return imageLayoutAt(editor, 6).x.has_value(); }, 5000));
    EXPECT_EQ(editor->controller()->delta().plainText(), text);
    EXPECT_NEAR(*imageLayoutAt(editor, 6).x, 40 / available * 100, 0.01);
    EXPECT_NEAR(imageLayoutAt(editor, 6).y, 20 / available * 100, 0.01);

    // A resize keeps x; an alignment clears it.
    auto* handle = editor->findChild<QWidget*>(QStringLiteral("help-image-resize:6"));
    ASSERT_NE(handle, nullptr);
    pull(handle, QPoint(10, 10), QPoint(int(available), 0));
    EXPECT_DOUBLE_EQ(imageLayoutAt(editor, 6).width, 100);
    ASSERT_TRUE(imageLayoutAt(editor, 6).x.has_value()) << "a resize keeps x";
    EXPECT_DOUBLE_EQ(*imageLayoutAt(editor, 6).x, 0) << "a picture as wide as the line stands at its left edge";
    QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("help-image-align:right")), Qt::LeftButton);
    EXPECT_FALSE(imageLayoutAt(editor, 6).x.has_value());
    EXPECT_EQ(imageLayoutAt(editor, 6).align, QStringLiteral("right"));
    pull(handle, QPoint(10, 10), QPoint(-int(available) * 2, 0));
    EXPECT_DOUBLE_EQ(imageLayoutAt(editor, 6).width, 10) << "never below 10 %";
    pull(handle, QPoint(10, 10), QPoint(int(available) * 2, 0));
    EXPECT_DOUBLE_EQ(imageLayoutAt(editor, 6).width, 100) << "at most 100 % with no text beside it";

    // Esc while the handle is pulled calls the pull off: nothing is written.
    {
        const ZuvDelta before = editor->controller()->delta();
        const QPoint at = handle->mapToGlobal(QPoint(10, 10));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QMouseEvent pulled(QEvent::MouseMove, QPointF(handle->mapFromGlobal(at - QPoint(100, 0))), QPointF(at - QPoint(100, 0)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &pulled);
        ASSERT_TRUE(editor->imageView()->resizing());
        QTest::keyClick(handle, Qt::Key_Escape);
        EXPECT_FALSE(editor->imageView()->resizing());
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        EXPECT_EQ(editor->controller()->delta(), before);
        EXPECT_TRUE(editor->isVisible());
    }

    // Text on both sides lowers the width to 80; Tab and Shift+Tab walk the fields and the document.
    auto* mode = editor->findChild<QComboBox*>(QStringLiteral("help-image-text-mode"));
    mode->setFocus();
    QTest::keyClick(mode, Qt::Key_End);
    ASSERT_EQ(imageLayoutAt(editor, 6).text, QStringLiteral("both"));
    EXPECT_DOUBLE_EQ(imageLayoutAt(editor, 6).width, 80);
    auto* left = editor->findChild<QPlainTextEdit*>(QStringLiteral("help-image-text:left:6"));
    auto* right = editor->findChild<QPlainTextEdit*>(QStringLiteral("help-image-text:right:6"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->isVisible() && right->isVisible(); }, 5000));
    EXPECT_GE(left->width(), 0);
    EXPECT_GE(right->width(), 0);
    left->setFocus();
    typeText(left, QStringLiteral("levo"));
    QTest::keyClick(left, Qt::Key_Tab);
    EXPECT_TRUE(right->hasFocus());
    typeText(right, QStringLiteral("desno"));
    QTest::keyClick(right, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(left->hasFocus());
    QTest::keyClick(left, Qt::Key_Escape);
    EXPECT_TRUE(body->hasFocus());
    EXPECT_TRUE(editor->isVisible()) << "Esc in a side field only leaves the field";
    EXPECT_EQ(imageLayoutAt(editor, 6).left, QStringLiteral("levo"));
    EXPECT_EQ(imageLayoutAt(editor, 6).right, QStringLiteral("desno"));
    const ZuvHelpImageLayout both = imageLayoutAt(editor, 6);
    EXPECT_GE(both.resolvedX(), 8);
    EXPECT_LE(both.resolvedX(), 100 - both.width - 8);

    // A click on the text leaves the picture.
    QTextCursor start(editor->controller()->document());
    start.setPosition(2);
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->cursorRect(start).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->imageView() == nullptr; }, 5000));
    shoot(editor, "image_side_texts");

    // While the document is read-only (a save running) a click offers no handle, no tools, no move.
    editor->controller()->setReadOnly(true);
    const ZuvDelta fixed = editor->controller()->delta();
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, pictureOnScreen(editor, 6).center());
    EXPECT_EQ(editor->imageView(), nullptr);
    EXPECT_EQ(visible<QWidget>(QStringLiteral("help-image-resize:6")), nullptr);
    EXPECT_EQ(editor->controller()->delta(), fixed);
    editor->controller()->setReadOnly(false);
}

TEST_F(ZuvAttachmentEditorTest, ASymbolWhoseHistoryAnotherWindowHoldsIsInsertedAndSaysItWasNotRemembered)
{
    QTemporaryDir folder;
    const ZuvHelpSymbolOwner owner{QStringLiteral("https://master.example"), QStringLiteral("00000"), QStringLiteral("00"), QStringLiteral("dev")};
    ZuvHelpSymbolHistory(folder.path()).remember(owner, QStringLiteral("€"));
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno"));
    settings.source.open = [](ZuvHelpTopic) -> QCoro::Task<ZuvHelpRepository::Opened> {
        ZuvDocMap document;
        document.set(QStringLiteral("title"), QStringLiteral("Robno"));
        document.set(QStringLiteral("delta"), zuvParseDocJson(R"([{"insert":"tekst\n"}])"));
        ZuvHelpRepository::Opened opened{ZuvDocValue(std::move(document)), std::nullopt};
        co_return opened;
    };
    settings.symbolOwner = owner;
    settings.applicationFolder = folder.path();
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->recentSymbols(), QStringList{QStringLiteral("€")}) << "the stored history at start";

    const QString file = ZuvHelpSymbolHistory(folder.path()).file(owner);
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), QStringLiteral("-o"), file + QStringLiteral(".lock"), QStringLiteral("-c"),
                                           QStringLiteral("echo held; read line")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    editor->insertSymbol(QStringLiteral("✓"));
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"✓"));
    EXPECT_TRUE(editor->warning().startsWith(u"Simbol je umetnut, ali izbor nije zapamćen: ")) << editor->warning().toStdString();
    EXPECT_EQ(editor->recentSymbols().value(0), QStringLiteral("✓")) << "the toolbar shows it at once";
    EXPECT_EQ(ZuvHelpSymbolHistory(folder.path()).load(owner), QStringList{QStringLiteral("€")}) << "the file is untouched";
    holder.write("go\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
}

TEST_F(ZuvAttachmentEditorTest, APagedRtfDocumentIsExportedAndImportedBackThroughTheEditor)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = [](ZuvHelpTopic) -> QCoro::Task<ZuvHelpRepository::Opened> {
        ZuvDocMap document;
        document.set(QStringLiteral("title"), QStringLiteral("AOP Napomene"));
        document.set(QStringLiteral("delta"), zuvParseDocJson(R"([{"insert":"Napomena 1 č"},{"insert":"\n","attributes":{"header":1}},{"insert":"A\n\f\nB\n"}])"));
        ZuvHelpRepository::Opened opened{ZuvDocValue(std::move(document)), std::nullopt};
        co_return opened;
    };
    settings.paged = true;
    settings.rtfFile = true;
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->pageLabel(), QStringLiteral("Str. 1/2"));
    EXPECT_FALSE(button(QStringLiteral("Umetni sliku"))) << "no pictures in an RTF file";
    const ZuvDelta loaded = editor->controller()->delta();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Napomene.rtf"));
    ZuvHelpEditor::setRtfFilePicker([path](QWidget*, bool) { return path; });
    QTest::mouseClick(button(QStringLiteral("Sačuvaj")), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    // An outside reader sees the text of the exported file.
    if (!QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty())
        EXPECT_TRUE(runTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), path}).contains(u"Napomena 1"));

    // Change the document, then import the file back: "Da" replaces the content.
    editor->body()->setFocus();
    typeText(editor->body(), QStringLiteral("izmena "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    QTest::mouseClick(button(QStringLiteral("Učitaj")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Da")) != nullptr; }, 5000));
    QTest::mouseClick(button(QStringLiteral("Da")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta() == loaded; }, 5000))
        << editor->controller()->delta().plainText().toStdString();
    editor->controller()->document()->undo();
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"izmena ")) << "the import is one undo step";

    // The office suite opens the exported file, and its own RTF of it imports back, its page
    // break (a paragraph property there) one again here.
    if (!QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        QProcess office;
        office.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                                                 QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("rtf"),
                                                 QStringLiteral("--outdir"), dir.filePath(QStringLiteral("office")), path});
        ASSERT_TRUE(office.waitForFinished(120000));
        const QString resaved = dir.filePath(QStringLiteral("office/Napomene.rtf"));
        ASSERT_TRUE(QFileInfo::exists(resaved)) << office.readAllStandardError().toStdString();
        ZuvHelpEditor::setRtfFilePicker([resaved](QWidget*, bool) { return resaved; });
        QTest::mouseClick(button(QStringLiteral("Učitaj")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Da")) != nullptr; }, 5000));
        QTest::mouseClick(button(QStringLiteral("Da")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->controller()->delta().plainText().startsWith(u"izmena "); }, 5000));
        const QString text = editor->controller()->delta().plainText();
        EXPECT_TRUE(text.contains(u"Napomena 1 č")) << text.toStdString();
        EXPECT_TRUE(text.contains(u"\nA\n") && text.contains(u"B\n")) << text.toStdString();
        EXPECT_TRUE(editor->dirty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000)) << editor->pageLabel().toStdString();
        EXPECT_TRUE(text.mid(editor->pageStarts()[1]).contains(u"B")) << "B on the second sheet";
    }
    ZuvHelpEditor::setRtfFilePicker({});
}

TEST_F(ZuvAttachmentEditorTest, ADocumentActionRunsUnderItsProgressAndPrekiniLeavesTheDocumentAsItWas)
{
    // An action in steps: each step waits until the test lets it go on.
    int allowed = 0;
    int runs = 0;
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"), zuvParseDocJson(R"([{"insert":"Napomena uz AOP [1001]\n"}])").list());
    settings.paged = true;
    settings.rtfFile = true;
    settings.processLabel = QStringLiteral("Izračunaj AOP oznake");
    settings.processDocument = [&](ZuvDocList delta, ZuvDocumentProcessing* progress) -> QCoro::Task<ZuvDocList> {
        ++runs;
        QCoro::Task<> first = progress->update(QStringLiteral("Priprema AOP podataka i tabela…"));
        co_await std::move(first);
        for (int step = 1; step <= 2; ++step) {
            while (allowed < step) {
                QTimer wait;
                wait.setSingleShot(true);
                wait.start(10);
                co_await wait;
            }
            QCoro::Task<> next = progress->update(QStringLiteral("Obrada teksta i ćelija tabela…"), step, 2);
            co_await std::move(next);
        }
        // Whatever the work did to its copy reaches the document only at the end.
        delta[0] = ZuvHelpDocument::operation(QStringLiteral("Napomena uz AOP 12.345,00\n"));
        co_return delta;
    };
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    const ZuvDelta loaded = editor->controller()->delta();
    const auto message = [] {
        auto* label = visible<QLabel>(QStringLiteral("zuvDocumentProcessingMessage"));
        return label ? label->text() : QString();
    };

    // "Prekini" says so, waits for the next step and closes without a word, the document unchanged.
    QTest::mouseClick(button(QStringLiteral("Izračunaj AOP oznake")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return message() == u"Priprema AOP podataka i tabela…"; }, 5000)) << message().toStdString();
    bool note = false;
    for (QLabel* label : visible<QWidget>(QStringLiteral("zuvDocumentProcessingDialog"))->findChildren<QLabel*>())
        note = note || label->text() == u"Pri prekidu sadržaj dokumenta ostaje nepromenjen.";
    EXPECT_TRUE(note);
    EXPECT_FALSE(editor->actionButton()->isEnabled()) << "busy while the action runs";
    QTest::keyClick(visible<QWidget>(QStringLiteral("zuvDocumentProcessingDialog")), Qt::Key_Escape);
    EXPECT_FALSE(message().isEmpty()) << "Esc does not close the progress";
    shoot(editor->window(), "document_action_progress");
    QTest::mouseClick(button(QStringLiteral("Prekini")), Qt::LeftButton);
    EXPECT_EQ(message(), QStringLiteral("Prekid obrade…"));
    EXPECT_FALSE(button(QStringLiteral("Prekini"))->isEnabled());
    allowed = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return message().isEmpty() && editor->actionButton()->isEnabled(); }, 10000));
    EXPECT_EQ(editor->controller()->delta(), loaded);
    EXPECT_FALSE(editor->dirty());
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();

    // A run to its end shows its steps on the bar and replaces the document, which is then changed.
    allowed = 0;
    QTest::mouseClick(button(QStringLiteral("Izračunaj AOP oznake")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message().isEmpty(); }, 5000));
    allowed = 1;
    auto* bar = visible<QProgressBar>(QStringLiteral("zuvDocumentProcessingBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 2 && bar->value() == 1; }, 5000));
    allowed = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return message().isEmpty() && editor->actionButton()->isEnabled(); }, 10000));
    EXPECT_EQ(editor->controller()->delta().plainText(), QStringLiteral("Napomena uz AOP 12.345,00\n"));
    EXPECT_TRUE(editor->dirty());
    EXPECT_EQ(runs, 2);
}

TEST_F(ZuvAttachmentEditorTest, ColumnBoundariesAreDraggedAndTheTablesEdgesMakeItNarrowerAsOneChange)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    ZuvHelpTable table3 = ZuvHelpTable::empty(2, 3);
    table3.widths = {3000.0, 3000.0, 3000.0};
    settings.source.open = opening(QStringLiteral("AOP Napomene"),
                                   {ZuvHelpDocument::operation(QStringLiteral("Tabela:\n")), ZuvHelpDocument::operation(table3.embed()),
                                    ZuvHelpDocument::operation(QStringLiteral("\n"))});
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    ASSERT_GE(offset, 0);
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->viewport()->width() > 100; }, 5000));
    const auto stored = [&] {
        const ZuvDelta now = editor->controller()->delta();
        for (const ZuvDeltaOp& op : now.ops())
            if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")))
                return ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table")));
        return ZuvHelpTable();
    };
    QWidget* area = grid->viewport();
    const double T = area->width();
    const auto drag = [area](int fromX, int toX) {
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(fromX, 8));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(area, QPoint(fromX + (toX - fromX) * step / 4, 8));
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(toX, 8));
    };

    // The boundary between the first two columns, 30 pixels to the right: the pair shares its width.
    const int first = grid->columnViewportPosition(1);
    drag(first, first + 30);
    ZuvHelpTable table = stored();
    ASSERT_EQ(table.widths.size(), 3);
    EXPECT_NEAR(table.widths[0], 3000 + 30 * 9000 / T, 1);
    EXPECT_NEAR(table.widths[0] + table.widths[1], 6000, 1e-6);
    EXPECT_EQ(table.widths[2], 3000);
    EXPECT_TRUE(editor->dirty());
    // Dragged far past its neighbour, a column keeps 20 pixels (here less than a third of the pair).
    const int second = grid->columnViewportPosition(2);
    drag(second, second - 400);
    table = stored();
    EXPECT_NEAR(table.widths[1], 20 * 9000 / T, 1);
    EXPECT_NEAR(table.widths[1] + table.widths[2], 9000 - table.widths[0], 1e-6);
    // The right edge, 40 % of the width to the left: the table is narrower, proportions kept.
    const ZuvHelpTable before = stored();
    drag(int(T) - 1, int(T - 0.4 * T));
    table = stored();
    double sum = 0;
    for (double width : table.widths)
        sum += width;
    EXPECT_LT(sum, 9000 * 0.7);
    EXPECT_NEAR(table.widths[0] / table.widths[2], before.widths[0] / before.widths[2], 1e-6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->width() < T * 0.75; }, 5000)) << grid->width();
    shoot(grid, "inline_table_resized");
    // Each drag is one change: one undo gives the widths before the edge drag back.
    editor->endTable();
    editor->controller()->document()->undo();
    EXPECT_EQ(stored().widths, before.widths);
}

TEST_F(ZuvAttachmentEditorTest, TableCellsShowTheirStylesAndEachRowIsAsTallAsItsTallestCell)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    const QByteArray table = R"({"version":1,"widths":[3000.0,6000.0],"rows":[)"
                             R"([[{"insert":"Konto","attributes":{"bold":true}},{"insert":"\n","attributes":{"background":"#E0E0E0"}}],)"
                             R"([{"insert":"Naziv","attributes":{"color":"#C62828","italic":true}},{"insert":"\n","attributes":{"background":"#E0E0E0"}}]],)"
                             R"([[{"insert":"2020\n"}],[{"insert":"Kupci u zemlji\nKupci u inostranstvu\nOstali kupci\n"}]],)"
                             R"([[{"insert":"Vrlo dugačak opis konta koji se ne može smestiti u uzanu kolonu u jednom redu\n"}],[{"insert":"x\n"}]]]})";
    settings.source.open = opening(QStringLiteral("AOP Napomene"),
                                   {ZuvHelpDocument::operation(QStringLiteral("Konta:\n")),
                                    ZuvHelpDocument::operation(ZuvHelpTable::parse(ZuvDocValue(QString::fromUtf8(table))).embed()),
                                    ZuvHelpDocument::operation(QStringLiteral("\n"))});
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextDocument* document = editor->controller()->document();
    const int offset = int(editor->controller()->delta().plainText().indexOf(QChar(0xFFFC)));
    QTextCursor at(document);
    at.setPosition(offset);
    at.setPosition(offset + 1, QTextCursor::KeepAnchor);
    const std::vector<double> heights = ZuvEmbedObject::tableRowHeights(document, at.charFormat());
    ASSERT_EQ(heights.size(), 3u);
    const double line = QFontMetricsF(document->defaultFont()).height();
    EXPECT_GT(heights[1], heights[0] + 1.5 * line) << "three lines in one cell";
    EXPECT_GT(heights[2], heights[0] + 0.5 * line) << "a long text wraps in its narrow column";
    shoot(editor, "table_rich_cells");
    // The grid laid over the table has the same rows.
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 5000));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(grid->rowHeight(r), int(std::lround(heights[r]))) << r;
    // Typing in the first row measures that row again and keeps the others.
    grid->setFocus();
    grid->setCurrentCell(0, 0);
    auto focused = [grid] { return QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(grid); };
    for (QChar ch : QStringLiteral("Konto i podkonto sa veoma dugim nazivom koji prelazi u drugi red"))
        typeText(focused(), QString(ch));
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    QTextCursor again(document);
    again.setPosition(offset);
    again.setPosition(offset + 1, QTextCursor::KeepAnchor);
    const std::vector<double> after = ZuvEmbedObject::tableRowHeights(document, again.charFormat());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_GT(after[0], heights[0]);
    EXPECT_EQ(after[1], heights[1]);
    EXPECT_EQ(after[2], heights[2]);
}

TEST_F(ZuvAttachmentEditorTest, PageDownAndPageUpTurnTheSheetsByTheViewLess24AndLeaveTheCaret)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    for (int i = 0; i < 120; ++i)
        body->textCursor().insertText(QStringLiteral("Red %1 napomene uz račun\n").arg(i));
    body->moveCursor(QTextCursor::Start);
    const int caret = body->textCursor().position();
    QScrollBar* bar = body->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 2 * body->viewport()->height(); }, 5000));
    bar->setValue(0);
    const int step = body->viewport()->height() - 24;
    QTest::keyClick(body, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), step);
    QTest::keyClick(body, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 2 * step);
    QTest::keyClick(body, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), step);
    EXPECT_EQ(body->textCursor().position(), caret) << "the caret stays where it was";
    bar->setValue(bar->maximum() - 5);
    QTest::keyClick(body, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->maximum()) << "never past the end";
}

TEST_F(ZuvAttachmentEditorTest, HeadingsShowTheirSizeAndListParagraphsTheirNumbersWhileTheDeltaStaysExact)
{
    const QByteArray stored = R"([{"insert":"Koraci"},{"insert":"\n","attributes":{"header":2}},)"
                              R"({"insert":"Prvi"},{"insert":"\n","attributes":{"list":"ordered"}},)"
                              R"({"insert":"Drugi"},{"insert":"\n","attributes":{"list":"ordered"}},)"
                              R"({"insert":"Napomena"},{"insert":"\n","attributes":{"list":"bullet"}},)"
                              R"({"insert":"Kraj\n"}])";
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno"));
    settings.source.open = opening(QStringLiteral("Robno"), zuvParseDocJson(stored).list());
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextDocument* document = editor->controller()->document();
    QTextCursor heading(document->findBlockByNumber(0));
    heading.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(heading.charFormat().fontPointSize(), 16) << "a second-level heading";
    QTextCursor step(document->findBlockByNumber(1));
    step.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(step.charFormat().fontPointSize(), 12);
    EXPECT_EQ(zuvDocJson(ZuvDocValue(editor->controller()->delta().toDocument())), zuvDocJson(zuvParseDocJson(stored)))
        << "what is shown is not stored";
    EXPECT_FALSE(editor->dirty());
    // The markers stand in the indent before each list paragraph: ink there, none before "Kraj".
    QTextEdit* body = editor->body();
    const QImage shown = body->viewport()->grab().toImage();
    const auto inkBefore = [&](int blockNumber) {
        const QTextBlock block = document->findBlockByNumber(blockNumber);
        const QRectF box = document->documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineAt(0);
        const int y0 = int(box.top() + line.y()) - body->verticalScrollBar()->value();
        const int x1 = int(box.left() + line.x()) - 2;
        int dark = 0;
        for (int y = std::max(0, y0); y < std::min(shown.height(), y0 + int(line.height())); ++y)
            for (int x = std::max(0, x1 - 30); x < x1; ++x)
                dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
        return dark;
    };
    EXPECT_GT(inkBefore(1), 0) << "1.";
    EXPECT_GT(inkBefore(2), 0) << "2.";
    EXPECT_GT(inkBefore(3), 0) << "•";
    EXPECT_EQ(inkBefore(4), 0) << "a plain paragraph has none";
    shoot(editor, "help_editor_headings_lists");
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// A note with an empty 2 × 2 table between two lines of text.
ZuvHelpEditorSettings tableNote(const ZuvHelpTable& table)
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
ZuvDelta storedCell(ZuvHelpEditor* editor, int row, int column)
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

TEST_F(ZuvAttachmentEditorTest, ACellKeepsItsLinesEnterAddsOneTheArrowsWalkThemAndEscStoresIt)
{
    const ZuvHelpTable table = ZuvHelpTable::parse(ZuvDocValue(QStringLiteral(
        R"({"version":1,"widths":[1.0,1.0],"rows":[[[{"insert":"prvi red","attributes":{"bold":true}},{"insert":"\ndrugi red\n"}],)"
        R"([{"insert":"\n"}]],[[{"insert":"\n"}],[{"insert":"\n"}]]]})")));
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(table, editor);
    ASSERT_NE(grid, nullptr);
    auto stored = [&](int row, int column) { return storedCell(editor, row, column); };
    auto cellEditor = [] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()); };

    // Enter on the grid opens the cell with its two lines, the caret at its end.
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000));
    QTextEdit* cell = cellEditor();
    EXPECT_EQ(cell->toPlainText(), QStringLiteral("prvi red\ndrugi red"));
    typeText(cell, QStringLiteral("X"));
    // Enter adds a line in the cell; Esc stores it and gives the grid the focus.
    QTest::keyClick(cell, Qt::Key_Return);
    typeText(cell, QStringLiteral("treći"));
    EXPECT_EQ(cellEditor(), cell) << "Enter stays in the cell";
    QTest::keyClick(cell, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    EXPECT_EQ(stored(0, 0).plainText(), QStringLiteral("prvi red\ndrugi redX\ntreći\n"));
    const ZuvDelta first = stored(0, 0).slice(0, 8);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.ops().front().attributes.find(QStringLiteral("bold"))) << "the first line keeps its bold";
    EXPECT_TRUE(editor->tableEditor()) << "Esc in a cell leaves the table open";

    // Up walks the cell's lines; from its first line there is no row above, so the caret stays.
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000));
    cell = cellEditor();
    EXPECT_EQ(cell->textCursor().blockNumber(), 2);
    QTest::keyClick(cell, Qt::Key_Up);
    EXPECT_EQ(cell->textCursor().blockNumber(), 1);
    QTest::keyClick(cell, Qt::Key_Up);
    QTest::keyClick(cell, Qt::Key_Up);
    EXPECT_EQ(cellEditor(), cell);
    EXPECT_EQ(cell->textCursor().blockNumber(), 0);
    // Down from the last line goes into the cell below, caret at its start.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(cellEditor(), Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() && cellEditor() != cell; }, 5000));
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    typeText(cellEditor(), QStringLiteral("Y"));
    // Right at the end of the cell goes on into the next column.
    QTest::keyClick(cellEditor(), Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->currentColumn() == 1 && cellEditor(); }, 5000));
    EXPECT_EQ(stored(1, 0).plainText(), QStringLiteral("Y\n"));
    EXPECT_EQ(stored(0, 0).plainText(), QStringLiteral("prvi red\ndrugi redX\ntreći\n")) << "walking through a cell changes nothing";
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

TEST_F(ZuvAttachmentEditorTest, LetteredLinesLoseTheirListFormatSoThePdfShowsEachLetterOnce)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("Liste"), zuvParseDocJson(R"([{"insert":"Uvod\nprvo"},{"insert":"\n","attributes":{"list":"ordered"}},)"
                                                                             R"({"insert":"drugo"},{"insert":"\n","attributes":{"list":"bullet"}},)"
                                                                             R"({"insert":"treće"},{"insert":"\n","attributes":{"list":"checked"}}])")
                                                                .list());
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    // The three list lines selected by keys, then "a), b), c)".
    body->setFocus();
    QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_Down);
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::mouseClick(button(QStringLiteral("a), b), c)")), Qt::LeftButton);
    const ZuvDelta now = editor->controller()->content();
    EXPECT_EQ(now.plainText(), QStringLiteral("Uvod\na) prvo\nb) drugo\nc) treće\n"));
    EXPECT_FALSE(zuvDocJson(ZuvDocValue(now.toDocument())).contains("list")) << zuvDocJson(ZuvDocValue(now.toDocument())).toStdString();
    const QString text = test::tools::pdfText(ZuvHelpPdf::build(editor->snapshot()));
    EXPECT_TRUE(text.contains(u"a) prvo")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"c) treće")) << text.toStdString();
    EXPECT_FALSE(text.contains(u"1.")) << text.toStdString();
    EXPECT_FALSE(text.contains(u"•")) << text.toStdString();
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

TEST_F(ZuvAttachmentEditorTest, ZameniReplacesAHitInATableCellAsZameniSveDoes)
{
    ZuvHelpTable table = ZuvHelpTable::empty(2, 2);
    table.rows[0][1] = ZuvDelta().insert(QStringLiteral("Stari dokument\n")).toDocument();
    table.rows[1][0] = ZuvDelta().insert(QStringLiteral("dokument dva\n")).toDocument();
    // Ctrl+H from the table's grid: the search starts in its first cell.
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(table, editor);
    ASSERT_NE(grid, nullptr);
    QTest::keyClick(grid, Qt::Key_H, Qt::ControlModifier);
    QLineEdit* query = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (query = visible<QLineEdit>(QStringLiteral("zuvHelpFindQuery"))) != nullptr; }, 5000));
    typeText(query, QStringLiteral("dokument"));
    typeText(visible<QLineEdit>(QStringLiteral("zuvHelpFindReplacement")), QStringLiteral("spis"));
    QTest::mouseClick(button(QStringLiteral("Pronađi sledeće")), Qt::LeftButton);
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("zuvHelpFindStatus"))->text().startsWith(u"Pronađeno: 1/2 — red 1, kolona 2"))
        << visible<QLabel>(QStringLiteral("zuvHelpFindStatus"))->text().toStdString();
    QTest::mouseClick(button(QStringLiteral("Zameni")), Qt::LeftButton);
    EXPECT_EQ(storedCell(editor, 0, 1).plainText(), QStringLiteral("Stari spis\n"));
    EXPECT_EQ(storedCell(editor, 1, 0).plainText(), QStringLiteral("dokument dva\n")) << "one hit at a time";
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Stari spis")) << "the open grid shows the replaced text";
    QTest::mouseClick(button(QStringLiteral("Zameni")), Qt::LeftButton);
    EXPECT_EQ(storedCell(editor, 1, 0).plainText(), QStringLiteral("spis dva\n"));
    QTest::mouseClick(button(QStringLiteral("Zatvori")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->findOpen(); }, 5000));
    // Typing in the grid afterwards keeps the replacements.
    ASSERT_TRUE(editor->tableEditor());
    {
        editor->tableEditor()->setFocus();
        editor->tableEditor()->setCurrentCell(1, 1);
        QTest::keyClick(editor->tableEditor(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()) != nullptr; }, 5000));
        typeText(QApplication::focusWidget(), QStringLiteral("Z"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(storedCell(editor, 1, 1).plainText(), QStringLiteral("Z\n"));
    }
    EXPECT_EQ(storedCell(editor, 0, 1).plainText(), QStringLiteral("Stari spis\n"));
    EXPECT_EQ(storedCell(editor, 1, 0).plainText(), QStringLiteral("spis dva\n"));
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

TEST_F(ZuvAttachmentEditorTest, TheCellBeingTypedInIsTheRegistrysTargetAndCtrlFThereFindsFromIt)
{
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, tableNote());
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    EXPECT_EQ(ZuvHelpTableEditing::documentFor(body), editor->controller());
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    // Tab to the second cell and type: its editor becomes the target, the table counts as worked in.
    QTest::keyClick(grid, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvHelpTableEditing::targetFor(body).has_value(); }, 5000));
    std::optional<ZuvHelpCellTarget> target = ZuvHelpTableEditing::targetFor(body);
    EXPECT_EQ(target->offset, offset);
    EXPECT_EQ(target->row, 0);
    EXPECT_EQ(target->column, 1);
    EXPECT_EQ(target->controller, QApplication::focusWidget());
    EXPECT_TRUE(ZuvHelpTableEditing::within(body));

    // Ctrl+F in the cell: the typed text is stored into the table first, then find opens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible<QWidget>(QStringLiteral("zuvHelpFindDialog")) != nullptr; }, 5000));
    EXPECT_TRUE(editor->findOpen());
    QString embed;
    const ZuvDelta now = editor->controller()->delta();
    for (const ZuvDeltaOp& op : now.ops())
        if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")))
            embed = op.embed.map().find(QStringLiteral("help-table"))->text();
    const ZuvHelpTable stored = ZuvHelpTable::parse(ZuvDocValue(embed));
    ASSERT_EQ(stored.rows.size(), 2u) << embed.toStdString();
    EXPECT_EQ(ZuvDelta::fromDocument(stored.rows[0][1]).plainText(), "abc\n");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->findOpen(); }, 5000));

    // Leaving the table ends its target.
    editor->endTable();
    EXPECT_FALSE(ZuvHelpTableEditing::targetFor(body).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ZuvHelpTableEditing::within(body); }, 5000));
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

TEST_F(ZuvAttachmentEditorTest, TheToolbarFormatsTheCellBeingEditedAndLeavesTheTextAroundTheTable)
{
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, tableNote());
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    auto stored = [&](int row, int column) { return storedCell(editor, row, column); };
    auto attribute = [](const ZuvDelta& cell, qsizetype at, const char* key) {
        const ZuvDelta unit = cell.slice(at, at + 1);
        const ZuvDocValue* value = unit.isEmpty() ? nullptr : unit.ops().front().attributes.find(QString::fromLatin1(key));
        return value ? value->textForm() : QString();
    };
    // Typed key by key where the focus is: the first key opens the cell's editor.
    for (QChar ch : QStringLiteral("Konto"))
        QTest::keyClicks(QApplication::focusWidget(), QString(ch));
    QWidget* cell = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QTextEdit*>(cell));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvHelpTableEditing::targetFor(body).has_value(); }, 5000));

    // "B" on the toolbar: the whole cell is bold, the cell keeps the focus and its typing.
    QTest::mouseClick(button(QStringLiteral("B")), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), cell);
    ZuvDelta now = stored(0, 0);
    EXPECT_EQ(now.plainText(), QStringLiteral("Konto\n"));
    EXPECT_EQ(attribute(now, 0, "bold"), QStringLiteral("true"));
    EXPECT_EQ(attribute(now, 4, "bold"), QStringLiteral("true"));
    EXPECT_TRUE(grid->item(0, 0)->font().bold());
    // A selected part by Shift and the arrows, Ctrl+I: only that part is italic.
    QTest::keyClick(cell, Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(cell, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(cell, Qt::Key_I, Qt::ControlModifier);
    now = stored(0, 0);
    EXPECT_EQ(attribute(now, 0, "italic"), QStringLiteral("true"));
    EXPECT_EQ(attribute(now, 2, "italic"), QStringLiteral("true"));
    EXPECT_EQ(attribute(now, 3, "italic"), QString());
    EXPECT_EQ(attribute(now, 3, "bold"), QStringLiteral("true")) << "formats already there stay";
    // Typed on, then a colour and the centre alignment from the toolbar.
    QTest::keyClick(cell, Qt::Key_End);
    QTest::keyClicks(cell, QStringLiteral(" 2020"));
    QAbstractButton* red = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* swatch = qobject_cast<QToolButton*>(widget); swatch && swatch->isVisible() && swatch->toolTip() == u"Crvena")
            red = swatch;
    ASSERT_NE(red, nullptr);
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(red, Qt::LeftButton);
    QTest::mouseClick(button(QStringLiteral("≡")), Qt::LeftButton);
    now = stored(0, 0);
    EXPECT_EQ(now.plainText(), QStringLiteral("Konto 2020\n"));
    EXPECT_EQ(attribute(now, 0, "color"), QStringLiteral("#C62828"));
    EXPECT_EQ(attribute(now, 9, "color"), QStringLiteral("#C62828"));
    EXPECT_EQ(attribute(now, 10, "align"), QStringLiteral("center"));
    EXPECT_EQ(attribute(now, 0, "align"), QString()) << "alignment belongs to the line's end";
    EXPECT_EQ(grid->item(0, 0)->foreground().color(), QColor(QStringLiteral("#C62828")));
    EXPECT_TRUE(grid->item(0, 0)->textAlignment() & Qt::AlignHCenter);
    EXPECT_EQ(QApplication::focusWidget(), cell);
    // The other cells and the text around the table are as they were.
    EXPECT_EQ(stored(0, 1).plainText(), QStringLiteral("\n"));
    const ZuvDelta document = editor->controller()->delta();
    EXPECT_EQ(attribute(document, 0, "bold"), QString());
    EXPECT_EQ(attribute(document, offset + 2, "color"), QString());

    // Back in the document the toolbar formats the document again.
    editor->endTable();
    body->setFocus();
    QTextCursor caret = body->textCursor();
    caret.setPosition(0);
    caret.setPosition(6, QTextCursor::KeepAnchor);
    body->setTextCursor(caret);
    QTest::mouseClick(button(QStringLiteral("B")), Qt::LeftButton);
    EXPECT_EQ(attribute(editor->controller()->delta(), 0, "bold"), QStringLiteral("true"));
    EXPECT_EQ(attribute(stored(0, 0), 0, "bold"), QStringLiteral("true"));
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

TEST_F(ZuvAttachmentEditorTest, TheTableMenuAddsAColumnByKeysAndOneUndoTakesItBack)
{
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, tableNote());
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    auto columns = [&] {
        const ZuvDelta document = editor->controller()->delta();
        for (const ZuvDeltaOp& op : document.ops())
            if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")))
                return ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table"))).widths.size();
        return qsizetype(0);
    };
    ASSERT_EQ(columns(), 2);
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    // The menu runs its own loop: what the user does in it is done from a timer inside that loop.
    QStringList seen;
    QTimer keys;
    keys.setInterval(10);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != u"zuvHelpTableMenu")
            return;
        keys.stop();
        for (QAction* action : menu->actions())
            seen << action->text();
        shoot(menu, "table_menu");
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Right);
        QWidget* columnsMenu = QApplication::activePopupWidget();
        QTest::keyClick(columnsMenu, Qt::Key_Down);
        QTest::keyClick(columnsMenu, Qt::Key_Return);
    });
    keys.start();
    emit grid->customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Redovi"), QStringLiteral("Kolone"), QStringLiteral("Prvi red je zaglavlje")}));
    EXPECT_EQ(columns(), 3) << "\"Dodaj kolonu na kraj\"";
    EXPECT_EQ(grid->columnCount(), 3);
    // Out of the table, one Ctrl+Z takes the column back.
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->tableEditor() == nullptr || !editor->tableEditor()->isVisible(); }, 5000));
    editor->body()->setFocus();
    QTest::keyClick(editor->body(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(columns(), 2);
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// The sheets as a note's reader sees them: text, a table and a picture on A4 sheets, a paragraph
// longer than a page going on over the next ones, several sheets at a small zoom.
TEST_F(ZuvAttachmentEditorTest, SheetsHoldTextTablesAndPicturesAndALongParagraphGoesOnOverTheNextSheets)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    const QByteArray table = R"({"version":1,"widths":[3000.0,6000.0],"rows":[)"
                             R"([[{"insert":"Konto\n"}],[{"insert":"Naziv\n"}]],)"
                             R"([[{"insert":"2020\n"}],[{"insert":"Kupci u zemlji\n"}]]]})";
    settings.source.open = opening(QStringLiteral("AOP Napomene"),
                                   {ZuvHelpDocument::operation(QStringLiteral("Napomene uz finansijske izveštaje\n")),
                                    ZuvHelpDocument::operation(ZuvHelpTable::parse(ZuvDocValue(QString::fromUtf8(table))).embed()),
                                    ZuvHelpDocument::operation(QStringLiteral("\n\f\nDruga strana\n"))});
    settings.paged = true;
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000)) << editor->pageLabel().toStdString();
    EXPECT_EQ(editor->controller()->delta().plainText().mid(editor->pageStarts()[1]), QStringLiteral("\nDruga strana\n"));
    EXPECT_EQ(editor->pageLabel(), QStringLiteral("Str. 1/2"));
    // A click in the first sheet's foot puts the caret at that sheet's end, before its form feed.
    QScrollBar* bar = body->verticalScrollBar();
    bar->setValue(0);
    const int sheetBottom = editor->sheet().bottom() - body->viewport()->y(); // in the document, scrolled to its top
    bar->setValue(sheetBottom - body->viewport()->height() / 2);
    QTest::mouseClick(body->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(body->viewport()->width() / 2, sheetBottom - 15 - bar->value()));
    EXPECT_LT(body->textCursor().position(), editor->pageStarts()[1]) << "the caret stays on the first sheet";
    EXPECT_NE(body->document()->characterAt(body->textCursor().position() - 1), QChar(0x0C));
    bar->setValue(0);

    // A picture at the end, then a paragraph longer than a page: it opens a sheet of its own and
    // goes on over as many sheets as its lines need, each sheet beginning at a line's start.
    body->setFocus();
    body->moveCursor(QTextCursor::End);
    editor->insertImageBytes(imageBytes("PNG", QColor(0x2e, 0x7d, 0x32)));
    QString longText;
    for (int i = 0; i < 400; ++i)
        longText += QStringLiteral("Rečenica %1 napomene uz bilans stanja. ").arg(i);
    const qsizetype paragraph = editor->controller()->length() - 1;
    editor->controller()->replace(paragraph, paragraph, ZuvDelta().insert(QStringLiteral("\n") + longText));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 4 && editor->pageStarts()[2] == paragraph + 1; }, 5000))
        << editor->pageLabel().toStdString();
    const std::vector<qsizetype> starts = editor->pageStarts();
    const QString text = editor->controller()->delta().plainText();
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GT(starts[i], starts[i - 1]) << "no empty sheet";
        if (starts[i] > paragraph + 1) {
            const QTextBlock block = body->document()->findBlock(int(starts[i]));
            const QTextLine line = block.layout()->lineForTextPosition(int(starts[i] - block.position()));
            EXPECT_EQ(line.textStart(), starts[i] - block.position()) << "sheet " << i + 1 << " begins at a line";
        }
    }
    EXPECT_LT(starts[1], paragraph) << "the picture stays on the second sheet";
    EXPECT_GT(starts[3], paragraph + 1) << "the long paragraph goes on over the sheets after the third";
    EXPECT_LT(starts[3], paragraph + 1 + longText.size());

    // "Umetni stranicu" on a sheet that ends because it is full: an empty sheet after it, which
    // "Obriši stranicu" takes away again.
    body->verticalScrollBar()->setValue(int(std::lround(2 * body->document()->pageSize().height())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->visiblePage() == 3; }, 5000)) << editor->pageLabel().toStdString();
    QTest::mouseClick(button(QStringLiteral("Umetni stranicu")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == starts.size() + 1; }, 5000)) << editor->pageLabel().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->visiblePage() == 4; }, 5000)) << editor->pageLabel().toStdString();
    EXPECT_EQ(editor->controller()->delta().plainText().mid(editor->pageStarts()[3], editor->pageStarts()[4] - editor->pageStarts()[3]),
              QStringLiteral("\n\f")) << "the empty sheet";
    QTest::mouseClick(button(QStringLiteral("Obriši stranicu")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Obriši")) != nullptr; }, 5000));
    QTest::mouseClick(button(QStringLiteral("Obriši")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == starts.size(); }, 5000)) << editor->pageLabel().toStdString();
    editor->controller()->document()->undo();
    editor->controller()->document()->undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts() == starts; }, 5000));
    EXPECT_EQ(editor->controller()->delta().plainText(), text);

    // Several sheets at a small zoom; the table's grid follows the zoom's type.
    editor->setZoom(0.5);
    body->verticalScrollBar()->setValue(int(editor->sheet().height() * 0.6));
    shoot(editor, "help_editor_paged");
    editor->setZoom(1.3);
    const int offset = int(text.indexOf(QChar(0xFFFC)));
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid && grid->isVisible(); }, 5000));
    QTextCursor at(body->document());
    at.setPosition(offset);
    at.setPosition(offset + 1, QTextCursor::KeepAnchor);
    const std::vector<double> heights = ZuvEmbedObject::tableRowHeights(body->document(), at.charFormat());
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_EQ(grid->rowHeight(0), int(std::lround(heights[0])));
    EXPECT_GT(heights[0], QFontMetricsF(body->document()->defaultFont()).height()) << "the cells' type is zoomed too";
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->tableEditor(); }, 5000));
    editor->setZoom(1.0);

    // Backspace at the top of the second sheet takes the line feed after the form feed: the form
    // feed still ends the first sheet. One undo brings the line feed back.
    QTextCursor second = body->textCursor();
    second.setPosition(int(starts[1] + 1));
    body->setTextCursor(second);
    EXPECT_EQ(body->textCursor().position(), starts[1] + 1);
    const qsizetype druga = text.indexOf(u"Druga strana");
    QTest::keyClick(body, Qt::Key_Backspace);
    ASSERT_EQ(editor->controller()->delta().plainText(), text.left(druga - 1) + text.mid(druga));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() > 1 && editor->pageStarts()[1] == druga - 1; }, 5000))
        << "\"Druga strana\" still opens the second sheet";
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts() == starts; }, 5000));
    EXPECT_EQ(editor->controller()->delta().plainText(), text);
}

TEST_F(ZuvAttachmentEditorTest, AParagraphTallerThanASheetOpensItsOwnAsTheHeadlessPagesDoAndKeysMoveIt)
{
    QString longText;
    for (int i = 0; i < 300; ++i)
        longText += QStringLiteral("Rečenica %1 napomene uz bilans uspeha. ").arg(i);
    const ZuvDelta loaded = ZuvDelta().insert(QStringLiteral("Uvod\n") + longText + QStringLiteral("\nKraj\n"));
    ZuvHelpEditor* editor = openPaged(loaded);
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();

    // As loaded: "Uvod" alone on the first sheet, the long paragraph from the second one's top,
    // as the headless pages cut it; nothing of it is a step to undo.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 3 && editor->pageStarts()[1] == 5; }, 5000))
        << editor->pageLabel().toStdString();
    ZuvHeightCache estimates(ZuvEditorPagination::kEstimateCapacity);
    const ZuvHeightCache rendered(ZuvEditorPagination::kRenderedCapacity);
    const std::vector<ZuvEditorPage> pages = ZuvEditorPagination::split(loaded, estimates, rendered);
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(pages[1].start, 5);
    EXPECT_FALSE(body->document()->isUndoAvailable());
    const std::vector<qsizetype> starts = editor->pageStarts();
    for (size_t i = 2; i < starts.size(); ++i) {
        const QTextBlock block = body->document()->findBlock(int(starts[i]));
        EXPECT_EQ(block.layout()->lineForTextPosition(int(starts[i] - block.position())).textStart(), starts[i] - block.position())
            << "sheet " << i + 1 << " begins at a line";
    }

    // Backspace at its start joins it to "Uvod": the first paragraph starts the first sheet and
    // goes on over the next one between its lines. Ctrl+Z gives it its own sheet back.
    body->setFocus();
    QTextCursor at = body->textCursor();
    at.setPosition(5);
    body->setTextCursor(at);
    QTest::keyClick(body, Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 2 && editor->pageStarts()[1] > 100; }, 5000))
        << editor->pageLabel().toStdString();
    const QTextBlock first = body->document()->begin();
    EXPECT_EQ(first.layout()->lineForTextPosition(int(editor->pageStarts()[1])).textStart(), editor->pageStarts()[1]);
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts() == starts; }, 5000)) << editor->pageLabel().toStdString();
    EXPECT_EQ(editor->controller()->delta().plainText(), loaded.plainText());

    // Enter in the middle of "Uvod": the long paragraph still opens its own sheet, and the new
    // paragraph after the break does not take that break along.
    at.setPosition(2);
    body->setTextCursor(at);
    QTest::keyClick(body, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 2 && editor->pageStarts()[1] == 6; }, 5000))
        << editor->pageLabel().toStdString();
    // Enter at the long paragraph's end: "Kraj" follows it on its last sheet.
    const qsizetype end = 6 + longText.size();
    at.setPosition(int(end));
    body->setTextCursor(at);
    QTest::keyClick(body, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().mid(end, 2) == u"\n\n"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == starts.size() && editor->pageStarts().back() < end; }, 5000))
        << "no sheet of its own for the empty paragraph or \"Kraj\": " << editor->pageLabel().toStdString();
}

// Ordinary paragraphs that reach a sheet's foot go whole onto the next sheet, as the headless
// pages place them: a sheet begins at a paragraph's start, and typing that fills a sheet moves
// its last paragraph on; one undo brings it back.
TEST_F(ZuvAttachmentEditorTest, AParagraphAtASheetsFootMovesWholeOntoTheNextSheetAsThePagesDo)
{
    ZuvDelta loaded;
    for (int i = 0; i < 40; ++i) {
        QString paragraph = QStringLiteral("Stav %1:").arg(i + 1);
        for (int word = 0; word < 20 + (i * 7) % 23; ++word)
            paragraph += QStringLiteral(" obaveza");
        loaded.insert(paragraph + u'\n');
    }
    ZuvHelpEditor* editor = openPaged(loaded);
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    QTextDocument* document = body->document();
    auto wholeParagraphs = [&] {
        const std::vector<qsizetype> starts = editor->pageStarts();
        for (qsizetype start : starts)
            if (document->findBlock(int(start)).position() != start)
                return false;
        return starts.size() >= 3;
    };
    ASSERT_TRUE(QTest::qWaitFor(wholeParagraphs, 5000)) << editor->pageLabel().toStdString();
    EXPECT_FALSE(document->isUndoAvailable()) << "the sheets as loaded are no step to undo";
    const std::vector<qsizetype> starts = editor->pageStarts();
    // The headless pages put the same paragraphs on each sheet.
    ZuvHeightCache estimates(ZuvEditorPagination::kEstimateCapacity);
    const std::vector<ZuvEditorPage> pages = ZuvEditorPagination::split(loaded, estimates, ZuvHeightCache(ZuvEditorPagination::kRenderedCapacity));
    ASSERT_EQ(pages.size(), starts.size());
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i].start, starts[i]) << "sheet " << i + 1;
    // The paragraph that opens the second sheet stands at its top, below the first sheet.
    const QRect first = editor->sheet();
    QTextCursor at(document);
    at.setPosition(int(starts[1]));
    EXPECT_GT(body->cursorRect(at).top() + body->viewport()->y(), first.bottom()) << "on the second sheet";

    // Words typed at the end of the first sheet's last paragraph: line by line it grows until it
    // no longer fits, and then it goes whole onto the second sheet, never cut between its lines.
    const QTextBlock last = document->findBlock(int(starts[1] - 1));
    body->setFocus();
    at.setPosition(last.position() + last.length() - 1);
    body->setTextCursor(at);
    for (int word = 0; word < 300 && editor->pageStarts()[1] != last.position(); ++word) {
        QTest::keyClicks(body, QStringLiteral(" dodato"));
        ASSERT_TRUE(QTest::qWaitFor(wholeParagraphs, 5000)) << "after " << word + 1 << " words: " << editor->pageLabel().toStdString();
    }
    ASSERT_EQ(editor->pageStarts()[1], last.position());
    EXPECT_EQ(body->textCursor().block().position(), last.position()) << "the caret went along";
    // The typing is one undo step with the move it caused: undone, the paragraph comes back to the
    // first sheet's foot.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText() == loaded.plainText(); }, 5000))
        << "one undo takes the typing back";
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts() == starts; }, 5000)) << editor->pageLabel().toStdString();
    EXPECT_TRUE(wholeParagraphs());
    EXPECT_FALSE(body->document()->isUndoAvailable());
}

// A form feed inside a paragraph breaks the sheet there, as the headless pages and the PDF do: the
// rest of the paragraph opens the next sheet, while the document is stored as it came. Keys at
// the break work on what is stored: Backspace and Delete take the form feed, Enter adds a line.
TEST_F(ZuvAttachmentEditorTest, AFormFeedInsideAParagraphBreaksTheSheetThereAndIsStoredAsItCame)
{
    const ZuvDelta loaded = ZuvDelta::fromDocument(zuvParseDocJson(
        R"([{"insert":"Uvod\nPrvi deo "},{"insert":"\f","attributes":{"bold":true}},{"insert":"drugi deo"},)"
        R"({"insert":"\n","attributes":{"align":"center"}},{"insert":"Kraj\n"}])").list());
    ZuvHelpEditor* editor = openPaged(loaded);
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000)) << editor->pageLabel().toStdString();
    auto stored = [&] { return QString::fromUtf8(zuvDocJson(ZuvDocValue(editor->controller()->content().toDocument()))); };
    const QString original = QString::fromUtf8(zuvDocJson(ZuvDocValue(loaded.toDocument())));
    EXPECT_EQ(stored(), original);
    EXPECT_FALSE(editor->dirty());
    EXPECT_FALSE(body->document()->isUndoAvailable());
    // "drugi deo" stands at the top of the second sheet, centred as its paragraph is; "Kraj" after it.
    const qsizetype second = editor->controller()->delta().plainText().indexOf(u"drugi deo");
    QTextCursor at(body->document());
    at.setPosition(int(second));
    EXPECT_GT(body->cursorRect(at).top() + body->viewport()->y(), editor->sheet().bottom()) << "on the second sheet";
    EXPECT_EQ(at.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_GE(second, editor->pageStarts()[1]);
    // The headless pages cut there too, and the RTF file keeps the paragraph whole.
    ZuvHeightCache estimates(ZuvEditorPagination::kEstimateCapacity);
    const std::vector<ZuvEditorPage> pages = ZuvEditorPagination::split(loaded, estimates, ZuvHeightCache(ZuvEditorPagination::kRenderedCapacity));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(loaded.plainText().mid(pages[1].start).startsWith(u"drugi deo"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Napomene.rtf"));
    zuvExportRtf(path, editor->controller()->content().toDocument());
    EXPECT_EQ(ZuvDelta::fromDocument(zuvImportRtf(path)).plainText(), loaded.plainText());

    const QString joined = QStringLiteral("Uvod\nPrvi deo drugi deo\nKraj\n");
    const struct
    {
        const char* what;
        qsizetype caret;
        Qt::Key key;
        QString text;
        size_t sheets;
    } keys[] = {
        {"Backspace at the second sheet's top", second, Qt::Key_Backspace, joined, 1},
        {"Delete before the form feed", second - 2, Qt::Key_Delete, joined, 1},
        {"Enter at the second sheet's top", second, Qt::Key_Return, QStringLiteral("Uvod\nPrvi deo \f\ndrugi deo\nKraj\n"), 2},
        {"a letter at the second sheet's top", second, Qt::Key_X, QStringLiteral("Uvod\nPrvi deo \fxdrugi deo\nKraj\n"), 2},
    };
    body->setFocus();
    for (const auto& k : keys) {
        at.setPosition(int(k.caret));
        body->setTextCursor(at);
        ASSERT_EQ(body->textCursor().position(), k.caret) << k.what;
        QTest::keyClick(body, k.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->content().plainText() == k.text; }, 5000))
            << k.what << ": " << editor->controller()->content().plainText().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == k.sheets; }, 5000)) << k.what;
        QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stored() == original; }, 5000)) << k.what << ": one undo, " << stored().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000)) << k.what;
    }
}

// The desk between two sheets is 18 pixels at every zoom, also after typing, and neither a zoom nor
// its margins are a step to undo.
TEST_F(ZuvAttachmentEditorTest, TheGapBetweenSheetsIsEighteenPixelsAtEveryZoom)
{
    ZuvDelta loaded;
    for (int i = 0; i < 70; ++i)
        loaded.insert(QStringLiteral("Stav %1: obaveze prema dobavljačima u zemlji i inostranstvu, po ugovorima iz 2026. godine.\n").arg(i + 1));
    ZuvHelpEditor* editor = openPaged(loaded);
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 2; }, 5000)) << editor->pageLabel().toStdString();
    QScrollBar* bar = body->verticalScrollBar();
    // The rows of grey desk between the first sheet's foot and the second sheet, at its left margin.
    auto gap = [&](const char* shot) {
        bar->setValue(0);
        body->horizontalScrollBar()->setValue(0);
        const QRect first = editor->sheet();
        const int foot = first.bottom() + 1 - body->viewport()->y(); // in the document
        bar->setValue(foot - 60);
        QImage image = body->grab().toImage();
        if (shot)
            shoot(editor, shot);
        const int x = first.left() + 4;
        int y = body->viewport()->y() + foot - bar->value() - 20;
        while (y < image.height() && image.pixelColor(x, y) == Qt::white)
            ++y;
        int rows = 0;
        for (; y < image.height() && image.pixelColor(x, y) != Qt::white; ++y)
            ++rows;
        return rows;
    };
    EXPECT_NEAR(gap("help_editor_paged_100"), 18, 1) << "at 100 %";
    body->setFocus();
    QTest::keyClicks(body, QStringLiteral("Uvod "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    ASSERT_EQ(editor->findChild<QLabel*>(QStringLiteral("zuvHelpEditorZoom"))->text(), QStringLiteral("200%"));
    EXPECT_NEAR(gap("help_editor_paged_200"), 18, 1) << "at 200 %";
    const std::vector<qsizetype> starts = editor->pageStarts();
    QTest::mouseClick(toolButton(QStringLiteral("Umanji prikaz")), Qt::LeftButton);
    EXPECT_NEAR(gap(nullptr), 18, 1) << "at 190 %";
    // One Ctrl+Z takes the typing back, nothing is left to undo, and the gap stays.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->controller()->delta().plainText(), loaded.plainText());
    EXPECT_FALSE(body->document()->isUndoAvailable()) << "the zoom is no step of the user's";
    EXPECT_NEAR(gap(nullptr), 18, 1) << "after the undo";
    // With the typing still to redo, a zoom keeps the gap too; Ctrl+Y brings the typing back.
    QTest::mouseClick(toolButton(QStringLiteral("Pun prikaz (100%)")), Qt::LeftButton);
    EXPECT_NEAR(gap(nullptr), 18, 1) << "back at 100 % with a step to redo";
    QTest::keyClick(body, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"Uvod "));
    EXPECT_NEAR(gap(nullptr), 18, 1) << "after the redo";
    EXPECT_EQ(editor->pageStarts().size(), starts.size()) << "a sheet holds the same text at every zoom";
    // A narrower window: the sheets shrink, the gap follows once the window rests.
    const int width = editor->sheet().width();
    editor->resize(editor->width() - 300, editor->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->sheet().width() < width; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(gap(nullptr) - 18) <= 1; }, 5000)) << gap(nullptr);
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"Uvod "));
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->controller()->delta().plainText(), loaded.plainText()) << "still one step to undo";
    // Typed, undone and only then zoomed: the gap holds, and the typing can still be redone.
    QTest::keyClicks(body, QStringLiteral("Novo "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().startsWith(u"Novo "); }, 5000));
    QCoreApplication::processEvents(); // the typing's change is reported, as between two keys
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    EXPECT_NEAR(gap(nullptr), 18, 1) << "zoomed with a step to redo";
    QTest::keyClick(body, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"Novo "));
}

TEST_F(ZuvAttachmentEditorTest, AReadOnlyPagedDocumentZoomsButItsPageCommandsChangeNothing)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"), zuvParseDocJson(R"([{"insert":"A\n\f\nB\n"}])").list());
    settings.paged = true;
    settings.readOnly = true;
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    const QString text = editor->controller()->delta().plainText();
    body->setFocus();
    QTest::keyClick(body, Qt::Key_Return, Qt::ControlModifier);
    editor->insertBlankPage();
    QTest::mouseClick(button(QStringLiteral("Obriši stranicu")), Qt::LeftButton);
    QTest::mouseClick(button(QStringLiteral("a), b), c)")), Qt::LeftButton);
    EXPECT_FALSE(button(QStringLiteral("Tabela"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Obriši")));
    EXPECT_EQ(editor->controller()->delta().plainText(), text);
    EXPECT_EQ(editor->pageStarts().size(), 2u);
    const int width = editor->sheet().width();
    QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    EXPECT_GT(editor->sheet().width(), width) << "the zoom works";
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("zuvHelpEditorZoom"))->text(), QStringLiteral("110%"));
}

} // namespace
} // namespace zuv
