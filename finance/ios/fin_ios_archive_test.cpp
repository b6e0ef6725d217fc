// The local archive of statement PDFs: safe names, the names the settings give, stored settings
// that cannot be read, the writer that never replaces a file (the "(n)" names, two writers racing,
// every name taken), the statement key as python3 decodes it, and the dialog driven by keys:
// forming, "Ranije sačuvan" after reopening, the preview kept to the archive, the e-mails sent one
// by one through the shared e-mail service.

#include "app/export/zuv_export_test_support.h"
#include "finance/ios/fin_ios_archive.h"
#include "finance/ios/fin_ios_documents.h"
#include "finance/ios/fin_ios_test_reply.h"
#include "finance/report_output/fin_fake_mail_client.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/table/zuv_table.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace zuv;

namespace {

QByteArray read(const QString& path)
{
    // A file that cannot be opened reads as empty bytes, the same as a file of no length. Where a
    // test expects empty content, the number of files in the folder is what shows that the file is
    // there.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    // WriteOnly empties a file that already exists, so the bytes given become its whole content.
    // ASSERT_TRUE leaves only this helper and not the test that called it, and it compiles here
    // because the helper returns void. The data reaches the disk when f goes out of scope.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(IosArchive, NamePartsAreSafeOnEveryFileSystem)
{
    // Each forbidden character gives its own underscore, while a run of spaces gives one: "A/B: C"
    // has slash, colon and space and becomes "A_B__C", but three spaces become "_". Trailing dots
    // go, and a name with nothing left becomes "IOS". Device names get an underscore in front even
    // before an extension, but "COM10" is no device and stays. The literal "a\tb\x01" "c" is split
    // because \x01c would be read as one character.
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {"A/B: C", "A_B__C"},   {"Alfa d.o.o.", "Alfa_d.o.o"}, {"...", "IOS"},      {"   ", "_"},       {"", "IOS"},
        {"con", "_con"},        {"LPT1.x", "_LPT1.x"},         {"COM10", "COM10"},  {"a\tb\x01" "c", "a_b_c"}, {"x<y>|?*\"", "x_y_____"},
        {QString(300, u'a'), QString(100, u'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iosFilePart(c.in), c.out) << c.in.toStdString();
    // An address of spaces counts as none, just as a null value does. The dialog's first selection
    // of partners depends on this answer.
    EXPECT_FALSE(iosHasEmail(QJsonValue("   ")));
    EXPECT_FALSE(iosHasEmail(QJsonValue()));
    EXPECT_TRUE(iosHasEmail(QJsonValue("a@b.rs")));
}

TEST(IosArchive, TheSettingsNameEachPartnersFile)
{
    const QJsonObject info{{"PIB", "777"}, {"NAZIV", "Alfa d.o.o."}, {"EMAIL", "a@b.rs"}};
    const QString date = QStringLiteral("31.12.2025");
    // The untouched settings give base, date and the PIB in brackets. The dots of the date become
    // dashes, so 31.12.2025 is written 31-12-2025.
    IosArchiveSettings s;
    EXPECT_EQ(s.filename(info, "0042", date), QStringLiteral("IOS_31-12-2025_[777].pdf"));
    // Code and name follow the other parts, in that order. The name goes through the same rule as
    // every part, so "d.o.o." loses its last dot and the file ends in "d.o.o.pdf" with one dot
    // before the extension.
    s.partnerName = s.partnerCode = true;
    EXPECT_EQ(s.filename(info, "0042", date), QStringLiteral("IOS_31-12-2025_[777]_0042_Alfa_d.o.o.pdf"));
    // nameFirst moves code and name together to the front and leaves the order within both groups
    // as it was.
    s.nameFirst = true;
    EXPECT_EQ(s.filename(info, "0042", date), QStringLiteral("0042_Alfa_d.o.o_IOS_31-12-2025_[777].pdf"));
    // A code without the name stands in front although nameFirst is not set here. With both
    // switched on, as above, the pair goes to the end unless nameFirst is set.
    IosArchiveSettings code;
    code.partnerCode = true;
    EXPECT_EQ(code.filename(info, "0042", date), QStringLiteral("0042_IOS_31-12-2025_[777].pdf"));
    IosArchiveSettings named;
    named.partnerName = true;
    // A partner with no PIB loses the bracketed part altogether, with no empty "[]" left. An empty
    // name does not vanish in the same way: it becomes "IOS", which is why the word stands at both
    // ends.
    EXPECT_EQ(named.filename(QJsonObject{{"NAZIV", ""}}, "0042", date), QStringLiteral("IOS_31-12-2025_IOS.pdf"));
    IosArchiveSettings longName;
    longName.base = QString(300, u'b');
    longName.email = true;
    longName.partnerName = true;
    // The parts together are far longer than a file name may be, so the stem is cut. 184 is 180
    // characters of stem and the four of ".pdf": the cut comes before the extension is added, and
    // the extension is kept whole.
    const QString cut = longName.filename(QJsonObject{{"NAZIV", QString(150, u'n')}, {"EMAIL", QString(90, u'e')}}, "1", date);
    EXPECT_EQ(cut.size(), 184);
    // The folder is directory, year, date. The firm's folder, when switched on, goes between the
    // directory and the year, and the firm's name is made safe by the rule used for file names.
    IosArchiveSettings folders;
    folders.directory = QStringLiteral("/arhiva");
    EXPECT_EQ(folders.folder("Demo d.o.o.", "2025", date), QStringLiteral("/arhiva/2025/31-12-2025"));
    folders.firmFolder = true;
    EXPECT_EQ(folders.folder("Demo d.o.o.", "2025", date), QStringLiteral("/arhiva/Demo_d.o.o/2025/31-12-2025"));
}

TEST(IosArchive, StoredSettingsThatCannotBeReadGiveTheDefaults)
{
    IosArchiveSettings s;
    s.directory = QStringLiteral("/tmp/x");
    s.email = true;
    s.expanded = false;
    bool ok = false;
    // Comparing the JSON of both sides covers every stored setting at once, since the settings are
    // written out again by the same toJson.
    const IosArchiveSettings back = IosArchiveSettings::fromJson(s.toJson(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.toJson(), s.toJson());
    // The count stands for the whole stored set, so a setting added to toJson or taken from it
    // must change this number too.
    EXPECT_EQ(s.toJson().keys().size(), 12);
    // One switch that is not true or false throws away the whole object. The good "/a" beside it
    // is not kept either, so a half-read mixture never reaches the dialog.
    const IosArchiveSettings bad = IosArchiveSettings::fromJson(QJsonObject{{"directory", "/a"}, {"pib", "da"}}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(bad.toJson(), IosArchiveSettings().toJson());
    EXPECT_EQ(IosArchiveSettings::fromText(QStringLiteral("{nije json")).toJson(), IosArchiveSettings().toJson());
    // A text setting is more lenient than a switch: the number 5 is read as "5". Had the object
    // been refused, directory would hold the default folder instead.
    EXPECT_EQ(IosArchiveSettings::fromJson(QJsonObject{{"directory", 5}, {"base", true}}).directory, QStringLiteral("5"));
    // The default folder is "IOS" in the user's Documents, not beside the program.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Where the platform names no Documents folder, the user's home takes its place, so the
    // expected path is worked out here by the same choice.
    EXPECT_EQ(iosDefaultDirectory(), QDir(documents.isEmpty() ? QDir::homePath() : documents).filePath(QStringLiteral("IOS")));
}

TEST(IosArchive, TheWriterNeverReplacesAFile)
{
    QTemporaryDir dir;
    // Neither "a" nor "a/b" exists yet, so the first write also shows that the writer makes the
    // missing folders.
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    const QString first = writeIosArchive(folder, QStringLiteral("IOS.pdf"), "one");
    const QString second = writeIosArchive(folder, QStringLiteral("IOS.pdf"), "two");
    const QString third = writeIosArchive(folder, QStringLiteral("IOS.pdf"), "three");
    // The returned path is the name really taken and not the one asked for. Callers must keep it,
    // because from the second write on the two differ.
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("IOS.pdf"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("IOS (1).pdf"));
    EXPECT_EQ(QFileInfo(third).fileName(), QStringLiteral("IOS (2).pdf"));
    EXPECT_EQ(read(first), "one");
    EXPECT_EQ(read(second), "two");
    EXPECT_EQ(read(third), "three");
    // An empty file on a name is taken like any other; no temporary file stays behind.
    write(QDir(folder).filePath(QStringLiteral("X.pdf")), {});
    // X.pdf holds no bytes, yet the name counts as taken and the new file goes to "X (1).pdf". The
    // check below shows that the empty file was not filled.
    EXPECT_EQ(QFileInfo(writeIosArchive(folder, QStringLiteral("X.pdf"), "x")).fileName(), QStringLiteral("X (1).pdf"));
    EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("X.pdf"))), QByteArray());
    // Three files named from IOS.pdf and two from X.pdf make five. Hidden files are counted too,
    // so a temporary file under a dotted name would show.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

TEST(IosArchive, TwoWritersRacingOnOneNameKeepBothFiles)
{
    QTemporaryDir dir;
    // One list for each thread, so the threads share no container and need no lock. Only the
    // folder on disk is contested.
    QStringList paths[8];
    std::vector<std::thread> writers;
    // Eight writers of five files each ask for the same name in the same folder, forty requests in
    // all. The index i is captured by value, as the loop variable changes while the threads run.
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            // Length and letter both depend on the writer: writer 2 writes 1002 times "c". A file
            // replaced by another writer, or mixed from two, could not match what is expected
            // below.
            for (int k = 0; k < 5; ++k)
                paths[i] << writeIosArchive(dir.path(), QStringLiteral("IOS.pdf"), QByteArray(1000 + i, char('a' + i)));
        });
    // The lists may be read only after every thread has been joined, and a std::thread still
    // joinable when destroyed ends the program.
    for (std::thread& t : writers)
        t.join();
    QSet<QString> all;
    for (int i = 0; i < 8; ++i)
        for (const QString& p : paths[i]) {
            // The set drops equal paths, so forty entries mean that no two writes were told the
            // same name.
            all.insert(p);
            EXPECT_EQ(read(p), QByteArray(1000 + i, char('a' + i))) << p.toStdString();
        }
    EXPECT_EQ(all.size(), 40);
    // Forty files on disk match the forty paths returned, so no writer left a temporary file
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 40);
}

TEST(IosArchive, EveryNameTakenIsRefused)
{
    QTemporaryDir dir;
    // The plain name is itself one of the kIosArchiveNames names, so the numbered ones run from 1
    // to kIosArchiveNames - 1. Starting at 0 or going one further would not match the names the
    // writer tries.
    write(dir.filePath(QStringLiteral("IOS.pdf")), "0");
    for (int n = 1; n < kIosArchiveNames; ++n)
        write(dir.filePath(QStringLiteral("IOS (%1).pdf").arg(n)), "0");
    try {
        writeIosArchive(dir.path(), QStringLiteral("IOS.pdf"), "new");
        // Reached only if no exception came. FAIL leaves the test at once, so a write that
        // succeeded cannot pass unnoticed.
        FAIL() << "written";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nema slobodnog naziva IOS fajla."));
    }
    // The count is the same as before the attempt: the refusal added no file, hidden or otherwise.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), kIosArchiveNames);
}

TEST(IosArchive, TheStatementKeyReadsBackInPython)
{
    const QJsonObject reply = test::iosReply();
    // The key is a JSON array in URL-safe base64. The first three values come from the reply and
    // the last two are the arguments, form and date, so the same statement in another form has
    // another key.
    const QString key = iosStatementKey(reply, QStringLiteral("opomena"), QStringLiteral("31.12.2026"));
    // Plus and slash are the two characters that ordinary base64 uses and the URL-safe alphabet
    // replaces.
    EXPECT_FALSE(key.contains(u'+'));
    EXPECT_FALSE(key.contains(u'/'));
    int code = -1;
    // A real Python decodes the key, so the test does not merely check the C++ encoder against
    // itself. An exception in the script gives a nonzero exit code.
    const QString decoded = test::runTool(test::systemPython(), {QStringLiteral("-c"), QStringLiteral("import base64,sys;print(base64.urlsafe_b64decode(sys.argv[1]).decode())"), key}, &code);
    EXPECT_EQ(code, 0);
    // print adds a line end, which trimmed takes off. The text is compared to the character, so
    // the order of the values and the JSON without spaces are both part of the key's format.
    EXPECT_EQ(decoded.trimmed(), QStringLiteral("[\"2041\",\"01.01.2026\",\"31.12.2026\",\"opomena\",\"31.12.2026\"]"));

}

// Gives each test a session, a settings folder and an archive folder of its own. The dialog is the
// real one and so are the PDFs; only the reply is test data.
class IosArchiveDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // All the places where settings may be kept, on Windows and elsewhere, are moved into the
        // temporary folder before a dialog is made. A dialog opened earlier would read and write
        // the settings of the person running the tests.
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        qputenv("LOCALAPPDATA", m_dir.filePath(QStringLiteral("local")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("PROGRAMDATA", m_dir.filePath(QStringLiteral("programdata")).toUtf8()); // the e-mail settings
        // These values show up in what the tests expect: the firm's name in the e-mail subject,
        // the year 2026 as a folder of the archive, and operId in the key of the stored settings.
        m_session.storedFirmId = QStringLiteral("00123");
        m_session.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
        m_session.posGod = QStringLiteral("2026");
        m_session.operId = QStringLiteral("00");
    }
    std::unique_ptr<FinIosArchiveDialog> open(const QString& form = QStringLiteral("promet"))
    {
        const QJsonObject reply = test::iosReply();
        // The callback makes the PDF of one partner through the real iosPdf. It holds its own copy
        // of the reply, since the dialog calls it long after open() has returned.
        auto dialog = std::make_unique<FinIosArchiveDialog>(m_session, reply, QStringList{"1", "2", "3"}, form, QStringLiteral("31.12.2026"),
                                                            [reply](const QString& f, const QString& code, const std::function<void()>& checkpoint) {
                                                                IosFormData data;
                                                                data.issueDate = QStringLiteral("31.12.2026");
                                                                return iosPdf(data, f, {code}, reply, checkpoint);
                                                            });
        dialog->show();
        return dialog;
    }
    // The PDFs made into the archive folder; false when they were not saved.
    bool generate(FinIosArchiveDialog* d)
    {
        // An absolute folder inside the temporary one: the dialog refuses a relative path, and the
        // PDFs go away with the fixture.
        d->folderField()->setText(m_dir.filePath(QStringLiteral("IOS")));
        d->generateButton()->click();
        // The click only starts the work, so the event loop must run until the dialog is idle and
        // reports the result. Both conditions are needed: the status line alone could be read
        // while work is still going on. After 60 seconds the answer is false.
        return QTest::qWaitFor([&] { return !d->busy() && d->statusLine().startsWith(QStringLiteral("Sačuvano")); }, 60000);
    }
    // The e-mail form shown over the archive, or none.
    static QDialog* shownEmailForm(FinIosArchiveDialog* d)
    {
        // A form already closed may still be a child of the dialog for a while, so only a visible
        // one counts. The title tells it from other dialogs.
        for (QDialog* w : d->findChildren<QDialog*>())
            if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("Pošalji sačuvan IOS — ")))
                return w;
        return nullptr;
    }
    // gtest builds a new fixture object for each test, so the folder is new each time and nothing
    // stored by one test reaches the next.
    QTemporaryDir m_dir;
    AppSession m_session;
};

TEST_F(IosArchiveDialogTest, FormsOnePdfPerPartnerKeepsThemAndPreparesTheEmails)
{
    std::unique_ptr<FinIosArchiveDialog> d = open();
    ASSERT_TRUE(d->loaded());
    // First opening: the defaults; only partners with an e-mail are selected.
    EXPECT_EQ(d->folderField()->text(), iosDefaultDirectory());
    EXPECT_EQ(d->baseField()->text(), QStringLiteral("IOS"));
    EXPECT_TRUE(d->switchBox("date")->isChecked());
    EXPECT_TRUE(d->switchBox("dateFolder")->isChecked());
    EXPECT_FALSE(d->switchBox("email")->isChecked());
    // Partner 1 is the only one of the three with an e-mail address, which the partner grid test
    // relies on as well.
    EXPECT_EQ(d->selected(), QStringList{"1"});
    // Space on the second row selects it; "Markiraj sa emailom" takes it back.
    d->table()->setFocus();
    // Down reaches the second row because the first one is current when the dialog opens.
    QTest::keyClick(d->table(), Qt::Key_Down);
    QTest::keyClick(d->table(), Qt::Key_Space);
    EXPECT_EQ(d->selected(), (QStringList{"1", "2"}));
    // The button sets the selection anew and does not add to it: partner 2, chosen by hand, drops
    // out.
    d->markEmailButton()->click();
    EXPECT_EQ(d->selected(), QStringList{"1"});
    // A relative folder is refused.
    d->folderField()->setText(QStringLiteral("relativno"));
    // The refusal comes within the click itself, so the status line is read without waiting.
    d->generateButton()->click();
    EXPECT_EQ(d->statusLine(), QStringLiteral("Izaberite partnere, odredišni folder i osnovni naziv."));
    const QString root = m_dir.filePath(QStringLiteral("IOS"));
    d->folderField()->setText(root);
    QTest::keyClick(d->table(), Qt::Key_Up);
    // Partner 3 joins partner 1, so two PDFs are to be made and partner 2 stays "Nije formiran".
    d->toggle(QStringLiteral("3"));
    d->generateButton()->setFocus();
    QTest::keyClick(d->generateButton(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->busy() && d->statusLine().startsWith(QStringLiteral("Sačuvano")); }, 60000)) << d->statusLine().toStdString();
    EXPECT_EQ(d->statusLine(), QStringLiteral("Sačuvano: 2; neuspešno: 0. PDF-ovi ostaju na disku."));
    EXPECT_EQ(d->status("1"), QStringLiteral("Sačuvan"));
    EXPECT_EQ(d->status("2"), QStringLiteral("Nije formiran"));
    const QString file1 = d->file("1");
    // Root, the session's year, the date with dashes, then the name with partner 1's PIB.
    EXPECT_EQ(file1, QDir(root).filePath(QStringLiteral("2026/31-12-2026/IOS_31-12-2026_[777].pdf")));
    // Partner 3's file has no bracketed PIB. Either form of the name is accepted, with or without
    // the number.
    EXPECT_TRUE(d->file("3").endsWith(QStringLiteral("IOS_31-12-2026 (1).pdf")) || d->file("3").endsWith(QStringLiteral("IOS_31-12-2026.pdf")));
    EXPECT_TRUE(read(file1).startsWith("%PDF"));
    test::saveScreenshot(d.get(), QStringLiteral("fin_ios_arhiva"));

    // The same statement again: the "(1)" names, the first PDFs stay.
    const QByteArray firstBytes = read(file1);
    d->generateButton()->click();
    // The status line still begins with "Sačuvano" from the first run and cannot tell when the
    // second one ends. The changed path of partner 1 can.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->busy() && d->file("1") != file1; }, 60000));
    EXPECT_TRUE(d->file("1").endsWith(QStringLiteral("IOS_31-12-2026_[777] (1).pdf")));
    EXPECT_EQ(read(file1), firstBytes);

    // The e-mails, one partner after the other; the second form cancelled stops the rest.
    test::FakeMailClient mail(m_dir.filePath(QStringLiteral("bin")));
    int asked = 0;
    // Stands in for the shown form: fields returned mean send, nullopt means cancelled. The
    // arguments are taken by value because a coroutine may outlive the caller's temporaries. Its
    // checks are EXPECT only, as the plain return inside ASSERT does not compile in a coroutine.
    d->setEmailForm([&](QString, QString to, QString subject, QString body, QString pdf) -> QCoro::Task<std::optional<QJsonObject>> {
        ++asked;
        EXPECT_TRUE(QFile::exists(pdf));
        EXPECT_EQ(subject, QStringLiteral("IOS — Demo Trgovina d.o.o."));
        if (asked > 1)
            co_return std::nullopt;
        co_return QJsonObject{{"to", to}, {"subject", subject}, {"body", body}};
    });
    d->sendButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->busy() && d->statusLine().startsWith(QStringLiteral("Poslato")); }, 20000));
    // Partners 1 and 3 are selected, so the form is asked for twice. The cancelled one counts
    // neither as sent nor as failed, hence "Poslato: 1; neuspešno: 0".
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(d->statusLine(), QStringLiteral("Poslato: 1; neuspešno: 0. Svi formirani PDF-ovi ostaju na disku."));
    EXPECT_EQ(d->status("1"), QStringLiteral("Poslat; PDF sačuvan"));
    // The mail client got recipient, subject and body as arguments; the PDF is shown in its folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mail.argsFile("xdg-email")); }, 10000));
    // The client's arguments, one per line. The body may itself take several lines, so what
    // follows it has no fixed index and the recipient is read as the last one. value() gives an
    // empty text when the list is too short, so the check fails without a crash.
    const QStringList args = QString::fromUtf8(read(mail.argsFile("xdg-email"))).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(args.value(1), QStringLiteral("--subject"));
    EXPECT_EQ(args.value(2), QStringLiteral("IOS — Demo Trgovina d.o.o."));
    EXPECT_EQ(args.value(3), QStringLiteral("--body"));
    EXPECT_EQ(args.last(), QStringLiteral("alfa@example.invalid"));
    test::saveScreenshot(d.get(), QStringLiteral("fin_ios_arhiva_poslato"));

    // Reopened for the same statement: "Ranije sačuvan"; another form starts empty.
    d.reset();
    d = open();
    EXPECT_EQ(d->status("1"), QStringLiteral("Ranije sačuvan"));
    // The record holds the file made last, so the "(1)" name comes back and not the first PDF.
    EXPECT_EQ(d->file("1"), QDir(root).filePath(QStringLiteral("2026/31-12-2026/IOS_31-12-2026_[777] (1).pdf")));
    EXPECT_EQ(d->folderField()->text(), root) << "the settings were stored";
    // The form is part of the statement key, so "opomena" has its own record, still empty. Going
    // back to "promet" finds the earlier files again.
    d->setForm(QStringLiteral("opomena"));
    EXPECT_TRUE(d->files().isEmpty());
    EXPECT_EQ(d->statusLine(), QStringLiteral("Izabrana je nova forma; formirajte nove PDF-ove. Prethodni fajlovi ostaju na disku."));
    d->setForm(QStringLiteral("promet"));
    EXPECT_EQ(d->status("1"), QStringLiteral("Ranije sačuvan"));

    // The preview reads the archive only: a stored path outside it is not opened.
    const QString outside = m_dir.filePath(QStringLiteral("drugde.pdf"));
    // The file outside is a true copy of a good PDF, so only its place can be the reason that it
    // is not opened.
    write(outside, read(file1));
    ASSERT_TRUE(ZuvPreferences::setValue(iosFilesKey(m_session, iosStatementKey(test::iosReply(), QStringLiteral("promet"), QStringLiteral("31.12.2026"))),
                                         QString::fromUtf8(QJsonDocument(QJsonObject{{"2", outside}}).toJson(QJsonDocument::Compact))));
    // The record was changed behind the open dialog, so a new one is needed to read it.
    d.reset();
    d = open();
    d->preview(QStringLiteral("2"));
    EXPECT_EQ(d->statusLine(), QStringLiteral("PDF za partnera Šumadija-Đurđevo nije pronađen. Prvo formirajte PDF-ove."));
    EXPECT_TRUE(d->previewedFile().isEmpty());
}

// The e-mail form as the user meets it: 600 wide, the message four to eight lines high however tall
// the form is made, "Pošalji" only while there are recipients, Esc cancels and nothing is sent.
TEST_F(IosArchiveDialogTest, TheEmailFormKeepsItsMessageBetweenFourAndEightLines)
{
    std::unique_ptr<FinIosArchiveDialog> d = open();
    ASSERT_TRUE(d->loaded());
    ASSERT_TRUE(generate(d.get())) << d->statusLine().toStdString();
    // Put in place before the send button is pressed, so that a message sent by mistake goes to
    // the fake client and leaves a file that the last check finds.
    test::FakeMailClient mail(m_dir.filePath(QStringLiteral("bin")));
    d->sendButton()->click();
    QDialog* form = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (form = shownEmailForm(d.get())) != nullptr; }, 20000));
    // The sizes mean something only after the layout has run. Posted events are delivered by hand
    // and the wait ends when no resize is pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { QCoreApplication::sendPostedEvents(); return !form->testAttribute(Qt::WA_PendingResizeEvent); }, 5000));
    EXPECT_EQ(form->width(), 600);
    auto* body = form->findChild<QPlainTextEdit*>(QStringLiteral("iosEmailBody"));
    ASSERT_NE(body, nullptr);
    const int line = body->fontMetrics().lineSpacing();
    // Height of the text area without the document's margin above and below, in lines. With a
    // margin of 4 and a line of 16 pixels, a viewport of 72 gives (72 - 8) / 16 = 4 lines.
    const auto linesShown = [&] { return double(body->viewport()->height() - 2 * body->document()->documentMargin()) / line; };
    EXPECT_GE(linesShown(), 4.0);
    EXPECT_LE(linesShown(), 8.0);
    test::saveScreenshot(form, QStringLiteral("fin_ios_arhiva_email"));
    form->resize(600, 1200);
    // The window system may grant less than the 1200 asked for, so 1000 is enough to call the form
    // tall.
    ASSERT_TRUE(QTest::qWaitFor([&] { QCoreApplication::sendPostedEvents(); return form->height() >= 1000 && !form->testAttribute(Qt::WA_PendingResizeEvent); }, 5000));
    EXPECT_GE(linesShown(), 4.0);
    EXPECT_LE(linesShown(), 8.0) << "a tall form leaves the message at eight lines";
    QPushButton* send = nullptr;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Pošalji"))
            send = b;
    ASSERT_NE(send, nullptr);
    auto* to = form->findChild<QLineEdit*>(QStringLiteral("iosEmailTo"));
    EXPECT_TRUE(send->isEnabled());
    to->setFocus();
    to->selectAll();
    // Clearing the recipients must disable the button at once, and typing must enable it again,
    // with no need to leave the field.
    QTest::keyClick(to, Qt::Key_Delete);
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(to, QStringLiteral("b@example.invalid"));
    EXPECT_TRUE(send->isEnabled());
    QTest::keyClick(to, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->busy(); }, 20000));
    // The arguments file exists only once the client has been run, so its absence shows that
    // nothing was sent.
    EXPECT_FALSE(QFile::exists(mail.argsFile("xdg-email")));
}

// The e-mail form shows "Otkaži" before "Pošalji"; Enter in the recipients sends, Esc on the next
// partner's form stops the rest.
TEST_F(IosArchiveDialogTest, TheEmailFormShowsCancelFirstAndSendsOnEnter)
{
    std::unique_ptr<FinIosArchiveDialog> d = open();
    ASSERT_TRUE(d->loaded());
    ASSERT_TRUE(generate(d.get())) << d->statusLine().toStdString();
    test::FakeMailClient mail(m_dir.filePath(QStringLiteral("bin")));
    const auto shownForm = [&] { return shownEmailForm(d.get()); };
    d->sendButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownForm() != nullptr; }, 20000));
    QDialog* form = shownForm();
    QPushButton* cancel = nullptr;
    QPushButton* send = nullptr;
    for (QPushButton* b : form->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Otkaži"))
            cancel = b;
        if (b->text() == QStringLiteral("Pošalji"))
            send = b;
    }
    ASSERT_TRUE(cancel && send);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->isVisible() && send->isVisible(); }, 5000));
    // Both positions are mapped to the form, as x() alone is relative to each button's own parent.
    EXPECT_LT(cancel->mapTo(form, QPoint(0, 0)).x(), send->mapTo(form, QPoint(0, 0)).x());
    // Enter in a line edit presses the default button of a QDialog, which is what the Return key
    // below depends on.
    EXPECT_TRUE(send->isDefault());
    auto* to = form->findChild<QLineEdit*>(QStringLiteral("iosEmailTo"));
    to->setFocus();
    to->selectAll();
    QTest::keyClicks(to, QStringLiteral("b@example.invalid"));
    // Becomes null when the form is deleted. A plain pointer could equal the address of a later
    // form and hide it from the comparison below.
    QPointer<QDialog> first(form);
    QTest::keyClick(to, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mail.argsFile("xdg-email")); }, 20000)) << "Enter presses \"Pošalji\"";
    const QStringList args = QString::fromUtf8(read(mail.argsFile("xdg-email"))).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(args.last(), QStringLiteral("b@example.invalid"));
    // Esc on the next partner's form sends nothing more.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QDialog* next = shownForm();
        if (next && next != first.data()) {
            // A form that has just appeared may have no focused widget yet, so the key then goes
            // to the form itself. The wait runs this again at each turn and also ends when no
            // further form comes up.
            QWidget* focused = next->focusWidget() ? next->focusWidget() : next;
            QTest::keyClick(focused, Qt::Key_Escape);
        }
        return !d->busy() && d->statusLine().startsWith(QStringLiteral("Poslato"));
    }, 20000)) << d->statusLine().toStdString();
    EXPECT_TRUE(d->statusLine().startsWith(QStringLiteral("Poslato: 1;"))) << d->statusLine().toStdString();
}

// The partner list as the user meets it: the program's grid with its six columns, the heading's
// box telling none, some or all and turning them, Space turning one and Enter showing its PDF.
TEST_F(IosArchiveDialogTest, ThePartnerGridSelectsByKeysAndByItsHeading)
{
    std::unique_ptr<FinIosArchiveDialog> d = open();
    ASSERT_TRUE(d->loaded());
    ZuvTable* grid = d->table();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->rows().size() == 3; }));
    const QList<ZuvTableColumn>& columns = grid->config().columns;
    const QList<std::pair<QString, int>> wanted{{"Izbor", 60}, {"Šifra", 90}, {"Partner", 210}, {"Email", 200}, {"PDF fajl", 390}, {"Status", 220}};
    // ASSERT and not EXPECT, because the loop below indexes columns by the size of the wanted
    // list.
    ASSERT_EQ(columns.size(), wanted.size());
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(columns[i].title, wanted[i].first);
        EXPECT_EQ(columns[i].width, wanted[i].second) << wanted[i].first.toStdString();
    }
    // Rows and columns count from 0, so this is the status of partner 2.
    EXPECT_EQ(grid->cellText(1, 5), QStringLiteral("Nije formiran"));
    QCheckBox* heading = d->markAllBox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heading->isVisible(); }));
    EXPECT_EQ(heading->toolTip(), QStringLiteral("Markiraj / demarkiraj sve"));
    // The box and its title "Izbor", whole, inside the column of 60.
    QWidget* title = d->markAllHeading();
    QLabel* titleText = title->findChild<QLabel*>();
    ASSERT_NE(titleText, nullptr);
    EXPECT_EQ(titleText->text(), QStringLiteral("Izbor"));
    EXPECT_GE(titleText->width(), titleText->sizeHint().width()) << "the title shown whole";
    EXPECT_GE(title->width(), title->sizeHint().width()) << title->width() << " < " << title->sizeHint().width();
    EXPECT_LE(title->geometry().right(), grid->cellRect(0, 0).right());
    EXPECT_EQ(heading->checkState(), Qt::PartiallyChecked) << "one partner of three has an e-mail";
    // From "some" a click selects all, and only the next one clears all. The heading's state is
    // read after each click because it must follow the selection.
    QTest::mouseClick(heading, Qt::LeftButton);
    EXPECT_EQ(d->selected(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(heading->checkState(), Qt::Checked);
    QTest::mouseClick(heading, Qt::LeftButton);
    EXPECT_TRUE(d->selected().isEmpty());
    EXPECT_EQ(heading->checkState(), Qt::Unchecked);

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(d->selected(), QStringList{"2"});
    EXPECT_EQ(heading->checkState(), Qt::PartiallyChecked);
    // Enter asks for the current partner's PDF, which is not formed yet.
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->statusLine().startsWith(QStringLiteral("PDF za partnera ")); })) << d->statusLine().toStdString();
    EXPECT_EQ(d->statusLine(), QStringLiteral("PDF za partnera Šumadija-Đurđevo nije pronađen. Prvo formirajte PDF-ove."));
    test::settle();
    test::saveScreenshot(d.get(), QStringLiteral("fin_ios_arhiva_partneri"));
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->isVisible(); }));
}

TEST_F(IosArchiveDialogTest, BadStoredSettingsStillOpenTheDialog)
{
    // "ne" is text where true or false is wanted, so the whole object is refused: the folder "/x"
    // is not taken over and pib is on again, as in the defaults.
    ASSERT_TRUE(ZuvPreferences::setValue(iosSettingsKey(m_session.operId), QStringLiteral("{\"pib\": \"ne\", \"directory\": \"/x\"}")));
    std::unique_ptr<FinIosArchiveDialog> d = open();
    EXPECT_TRUE(d->loaded());
    EXPECT_EQ(d->folderField()->text(), iosDefaultDirectory());
    EXPECT_TRUE(d->switchBox("pib")->isChecked());
    // The second case is not JSON at all. The dialog must still open ready for work, with its
    // button enabled.
    ASSERT_TRUE(ZuvPreferences::setValue(iosSettingsKey(m_session.operId), QStringLiteral("nije json")));
    d.reset();
    d = open();
    EXPECT_TRUE(d->generateButton()->isEnabled());
}

} // namespace
