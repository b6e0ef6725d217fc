// The intake's evidence database: creation, the v1/v2 upgrades with their copies (checked with the
// sqlite3 program), the newer-version refusal and the rules of its rows.
#include "mail/email_reading_store.h"

#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;

namespace {

// Runs the sqlite3 program on the file, so a check does not go through the store's own code or
// connection. Only standard output is returned, trimmed of the line end the program prints; a
// program that does not start, or SQL that fails, shows up as empty text in the comparison.
QString sqlite3(const QString& file, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A row of message 7/1 in mailbox "mb" unless told otherwise. The key is also written as detail
// and filename and ends the local path, so a test can tell from any of them which row it reads
// back. The flags is_document and recognized are left out.
QVariantMap row(const QString& key, const QString& status, const QString& at = QStringLiteral("2025-01-15T10:00:00.000"), qint64 uid = 1)
{
    return {{"mailbox_key", "mb"}, {"uid_validity", "7"}, {"uid", uid}, {"item_key", key}, {"received_at", at}, {"sender", "a@x"},
            {"subject", "s"}, {"firm_id", ""}, {"kind", ""}, {"status", status}, {"detail", key}, {"local_path", "/p/" + key},
            {"candidate_kind", "BANK"}, {"filename", key}};
}

TEST(EmailAttachmentCandidate, ByExtensionAndTwin)
{
    // The lone ".pdf" matters here: its only dot leads, so it has no extension and counts as
    // OTHER, not BANK.
    const QStringList names{"Izvod 12.PDF", "izvod 12.txt", "data.xml", "slika.jpg", ".pdf"};
    EXPECT_EQ(emailAttachmentCandidate("Izvod 12.PDF", names), "BANK");
    EXPECT_EQ(emailAttachmentCandidate("izvod 12.txt", names), "COMPANION");
    EXPECT_EQ(emailAttachmentCandidate("data.xml", names), "BANK_DATA");
    EXPECT_EQ(emailAttachmentCandidate("slika.jpg", names), "OTHER");
    EXPECT_EQ(emailAttachmentCandidate(".pdf", names), "OTHER");
    // The message's PDFs read once serve every name of it, matched without regard to case.
    const QSet<QString> pdfs = emailPdfBaseNames(names);
    // Two names end in pdf, but ".pdf" gives no base name, so the set holds one entry.
    EXPECT_EQ(pdfs, (QSet<QString>{QStringLiteral("izvod 12")}));
    // The twin is looked for before the extension decides: "IZVOD 12.XML" folds to "izvod 12",
    // which is in the set, so it is a COMPANION although an .xml without a twin is BANK_DATA.
    EXPECT_EQ(emailAttachmentCandidate("IZVOD 12.XML", pdfs), "COMPANION");
    EXPECT_EQ(emailAttachmentCandidate("izvod 13.txt", pdfs), "BANK_DATA");
}

TEST(EmailReadingStore, ANewFileIsVersionThreeWithoutACopy)
{
    QTemporaryDir dir;
    EmailReadingStore store("https://c.example", "u1", "01", dir.path());
    // Reading the config is the first use, and that creates the file the checks below look at.
    EXPECT_TRUE(store.config().isEmpty());
    const QString file = QDir(store.root()).filePath("email.sqlite");
    // Closed first, so that the sqlite3 program reads a finished file that no connection holds.
    store.close();
    EXPECT_EQ(sqlite3(file, "PRAGMA user_version"), "3");
    EXPECT_EQ(sqlite3(file, "PRAGMA integrity_check"), "ok");
    // The inner query sorts the names before they are joined, which keeps the expected text
    // stable. Names starting with sqlite_ are left out because SQLite adds its own indexes for the
    // UNIQUE and PRIMARY KEY rules.
    EXPECT_EQ(sqlite3(file, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
              "ix_mail_period,mail_items,mail_messages,mail_state,preferences");
    EXPECT_TRUE(QDir(QFileInfo(file).path()).entryList({"email-before-v3-*"}).isEmpty());
    // Another operator of the same user has a store of its own.
    EmailReadingStore other("https://c.example", "u1", "02", dir.path());
    other.config();
    EXPECT_NE(other.root(), QFileInfo(file).path());
}

TEST(EmailReadingStore, OlderFilesAreCopiedThenUpgradedAndNewerOnesRefused)
{
    // Versions 1 and 2 go through the same steps and must end the same; they differ only in the
    // mail_messages table, which version 1 lacks.
    for (const int version : {1, 2}) {
        QTemporaryDir dir;
        // A throwaway store creates the folder and tells its path, so the test need not know how
        // the folder is named. Its database is then removed and an older one built by hand in its
        // place.
        EmailReadingStore probe("https://c.example", "u1", "01", dir.path());
        probe.config();
        const QString root = probe.root();
        probe.close();
        const QString file = QDir(root).filePath("email.sqlite");
        QFile::remove(file);
        {
            // The block ends this connection before the store opens the same file.
            sql::Database db(file);
            db.execute("CREATE TABLE preferences(id INTEGER PRIMARY KEY CHECK(id=1), config_json TEXT NOT NULL)");
            // The old table has no candidate_kind, filename, is_document or recognized column. The
            // values checked below must therefore be worked out from item_key, kind and status.
            db.execute("CREATE TABLE mail_items(id INTEGER PRIMARY KEY, mailbox_key TEXT NOT NULL, uid_validity TEXT NOT NULL, uid INTEGER NOT NULL, "
                       "item_key TEXT NOT NULL, received_at TEXT NOT NULL, sender TEXT NOT NULL, subject TEXT NOT NULL, kind TEXT NOT NULL, "
                       "status TEXT NOT NULL, detail TEXT NOT NULL, local_path TEXT NOT NULL, firm_id TEXT NOT NULL DEFAULT '', "
                       "UNIQUE(mailbox_key, uid_validity, uid, item_key))");
            db.execute("CREATE INDEX ix_mail_period ON mail_items(received_at, status)");
            if (version == 2)
                db.execute("CREATE TABLE mail_messages(mailbox_key TEXT NOT NULL, uid_validity TEXT NOT NULL, uid INTEGER NOT NULL, status TEXT NOT NULL, "
                           "PRIMARY KEY(mailbox_key, uid_validity, uid))");
            // Each row is item key, kind and status: a recognized bank PDF, its text twin, a link,
            // and a PDF marked BANK that was not recognized.
            const char* rows[][3] = {{"attachment:Izvod 12.PDF", "BANK", "CONTAINER"}, {"attachment:Izvod 12.txt", "", "UNRECOGNIZED"},
                                     {"url:abc", "FISK", "UNRECOGNIZED"}, {"attachment:b.pdf", "BANK", "UNRECOGNIZED"}};
            for (const auto& r : rows)
                db.execute("INSERT INTO mail_items(mailbox_key, uid_validity, uid, item_key, received_at, sender, subject, kind, status, detail, local_path) "
                           "VALUES('mb','7',1,?,'2025-01-01T00:00:00.000','','',?,?,'','')",
                           {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2])});
            db.setUserVersion(version);
        }
        EmailReadingStore store("https://c.example", "u1", "01", dir.path());
        // This first read opens the file and so runs the upgrade.
        const QList<QVariantMap> items = store.messageItems("mb", "7", 1);
        ASSERT_EQ(items.size(), 4);
        EXPECT_EQ(items[0].value("candidate_kind"), "BANK");
        // Status CONTAINER with kind BANK comes out as recognized and keeps its kind. The last
        // row, b.pdf, has the same kind but status UNRECOGNIZED, and its kind is emptied.
        EXPECT_EQ(items[0].value("recognized"), 1);
        EXPECT_EQ(items[0].value("kind"), "BANK");
        EXPECT_EQ(items[1].value("candidate_kind"), "COMPANION");
        // A link has no file name in its key, so it gets a fixed label and is flagged as a
        // document.
        EXPECT_EQ(items[2].value("filename"), "Fiskalni link");
        EXPECT_EQ(items[2].value("is_document"), 1);
        EXPECT_EQ(items[3].value("kind"), "");
        store.close();
        EXPECT_EQ(sqlite3(file, "PRAGMA user_version"), "3");
        EXPECT_EQ(sqlite3(file, "PRAGMA integrity_check"), "ok");
        const QStringList copies = QDir(root).entryList({"email-before-v3-*.sqlite"});
        ASSERT_EQ(copies.size(), 1) << version;
        // The copy still carries the old number, which shows it was taken before the upgrade
        // touched the file.
        EXPECT_EQ(sqlite3(QDir(root).filePath(copies[0]), "PRAGMA user_version"), QString::number(version));
    }
    QTemporaryDir dir;
    EmailReadingStore probe("https://c.example", "u1", "01", dir.path());
    probe.config();
    const QString file = QDir(probe.root()).filePath("email.sqlite");
    probe.close();
    // One above kVersion, the smallest number that must be refused.
    sqlite3(file, "PRAGMA user_version = 4");
    EmailReadingStore newer("https://c.example", "u1", "01", dir.path());
    try {
        newer.config();
        FAIL() << "a newer file was opened";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Email evidencija je iz novije verzije programa (verzija 4). Ažurirajte program.");
    }
    // The refusal leaves the version number in the file as it was.
    EXPECT_EQ(sqlite3(file, "PRAGMA user_version"), "4");
}

TEST(EmailReadingStore, RowsKeepTheFirstAndPromoteWhatWasNotTaken)
{
    QTemporaryDir dir;
    EmailReadingStore store("https://c.example", "u1", "01", dir.path());
    // A key with "Pass" in it is refused whatever its capitals here, and nothing of that config is
    // stored.
    EXPECT_THROW(store.saveConfig({{"imap_Pass", "x"}}), AppError);
    EXPECT_TRUE(store.config().isEmpty());
    store.saveConfig({{"port", 993}});
    EXPECT_EQ(store.config().value("port").toInt(), 993);

    store.remember(row("attachment:a.pdf", "UNRECOGNIZED"));
    // Same message, key and status with another detail: the row stored first stays.
    QVariantMap again = row("attachment:a.pdf", "UNRECOGNIZED");
    again.insert("detail", "drugi");
    store.remember(again);
    EXPECT_EQ(store.messageItems("mb", "7", 1).value(0).value("detail"), "attachment:a.pdf");
    // A DOWNLOADED row replaces the status of an UNRECOGNIZED one, but the subject stays "s", not
    // "novi".
    QVariantMap promoted = row("attachment:a.pdf", "DOWNLOADED");
    promoted.insert("subject", "novi");
    store.remember(promoted);
    const QVariantMap now = store.messageItems("mb", "7", 1).value(0);
    EXPECT_EQ(now.value("status"), "DOWNLOADED");
    EXPECT_EQ(now.value("subject"), "s");

    store.remember(row("download-error", "DOWNLOAD_ERROR"));
    EXPECT_FALSE(store.downloaded("mb", "7", 1));
    // Marking the message also settles its stored error: DOWNLOAD_ERROR becomes RESOLVED.
    store.markDownloaded("mb", "7", 1);
    EXPECT_TRUE(store.downloaded("mb", "7", 1));
    EXPECT_EQ(store.messageItems("mb", "7", 1).value(1).value("status"), "RESOLVED");

    // The period includes its start and excludes its end. Message 2, a second before February, is
    // counted and message 3, at midnight, is not; with the two items of message 1 that makes
    // three.
    store.remember(row("message", "UNRECOGNIZED", "2025-01-31T23:59:59.000", 2));
    store.remember(row("message", "UNRECOGNIZED", "2025-02-01T00:00:00.000", 3));
    EXPECT_EQ(store.items("2025-01-01T00:00:00.000", "2025-02-01T00:00:00.000").size(), 3);
    // Hiding works on the whole message, so both items of message 1 go and only message 2 is left.
    store.hideMessages({{{"mailbox_key", "mb"}, {"uid_validity", "7"}, {"uid", 1}}});
    EXPECT_EQ(store.items("2025-01-01T00:00:00.000", "2025-02-01T00:00:00.000").size(), 1);
    EXPECT_THROW(store.item(999), AppError);
}

TEST(EmailReadingStore, TypedRowsAreTheRowsOfThePeriod)
{
    QTemporaryDir dir;
    EmailReadingStore store("https://c.example", "u1", "01", dir.path());
    QVariantMap full = row("attachment:Izvod 1.pdf", "CONTAINER", "2025-01-20T09:00:00.000", 4);
    full.insert("kind", "BANK");
    full.insert("firm_id", "00123");
    full.insert("is_document", 1);
    store.remember(full);
    store.remember(row("message", "UNRECOGNIZED", "2025-01-10T08:00:00.000", 5));
    // Lies exactly on the end of the period, so neither reader may return it.
    store.remember(row("message", "UNRECOGNIZED", "2025-02-01T00:00:00.000", 6));
    // Items that arrived at the same moment come newest first, whatever their status.
    store.remember(row("attachment:a.png", "UNRECOGNIZED", "2025-01-12T08:00:00.000", 7));
    store.remember(row("attachment:a.pdf", "DOWNLOADED", "2025-01-12T08:00:00.000", 7));
    store.remember(row("attachment:b.pdf", "CONTAINER", "2025-01-12T08:00:00.000", 8));
    // Fills the recognition columns directly by SQL, so the typed reader has values other than
    // defaults to carry over.
    store.database().execute(QStringLiteral("UPDATE mail_items SET recognized=1, bank_name='AIK BANKA', document_json='{\"date\":\"2025-01-19\"}' "
                                            "WHERE uid=4"));
    const QString from = QStringLiteral("2025-01-01T00:00:00.000"), to = QStringLiteral("2025-02-01T00:00:00.000");
    const QList<QVariantMap> maps = store.items(from, to);
    const QList<EmailItem> typed = store.itemRows(from, to);
    ASSERT_EQ(typed.size(), 5);
    ASSERT_EQ(maps.size(), 5);
    // Compared position by position, so both the values and the order of the two readers must
    // agree.
    for (qsizetype i = 0; i < typed.size(); ++i)
        EXPECT_EQ(typed[i].toMap(), maps[i]) << i;
    // The latest arrival comes first: message 4 is of 20 January, message 5 of 10 January is last.
    EXPECT_EQ(typed[0].uid, 4);
    EXPECT_TRUE(typed[0].recognized);
    EXPECT_TRUE(typed[0].isDocument);
    EXPECT_EQ(typed[0].bankName, "AIK BANKA");
    QStringList sameMoment;
    // Positions 1 to 3 hold the items of 12 January at 08:00. They were stored as a.png, a.pdf,
    // b.pdf and are expected in reverse.
    for (qsizetype i = 1; i < 4; ++i)
        sameMoment << typed[i].filename;
    EXPECT_EQ(sameMoment, (QStringList{"attachment:b.pdf", "attachment:a.pdf", "attachment:a.png"}));
    EXPECT_FALSE(typed[4].recognized);
    // Read again from the query prepared by the first reading, and after the store was closed.
    EXPECT_EQ(store.itemRows(from, to).size(), 5);
    // Closing must drop the prepared query together with its connection; the next read opens the
    // file and prepares it anew.
    store.close();
    EXPECT_EQ(store.itemRows(QStringLiteral("2025-01-12T00:00:00.000"), QStringLiteral("2025-01-13T00:00:00.000")).size(), 3);
}

} // namespace
