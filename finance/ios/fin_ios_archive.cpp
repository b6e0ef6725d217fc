/*
 * Forms one PDF per selected partner, keeps them in a local folder and sends them by e-mail. The
 * settings decide folder and file name; generate() builds each document in a worker,
 * writeIosArchive() puts it under a name not yet taken, and the paths are remembered per statement
 * so that a later dialog finds them again. The dialog keeps its state in members, and refresh()
 * carries it to the widgets after a change. m_busy blocks a second run and closing while work is
 * under way, and the shared m_alive flag tells coroutines and workers that the dialog is gone.
 */
#include "finance/ios/fin_ios_archive.h"

#include "ui/widgets/zuv_busy_indicator.h"
#include "tools/alati_email_service.h"

#include "finance/ios/fin_generic_report_page.h"
#include "finance/ios/fin_ios_documents.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_check_cell.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "finance/report_output/fin_report_output.h"
#include "ui/widgets/zuv_closing_row.h"

#include <QCheckBox>
#include <qcoro/qcorosignal.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zuv {

namespace {

// These are the keys of the stored JSON, and their positions match the pointer table in
// switchOf(). A key added, removed or moved here needs the same change there.
const char* const kSwitchKeys[] = {"date", "pib", "email", "partnerName", "nameFirst", "partnerCode", "firmFolder", "yearFolder", "dateFolder"};

// Ties a key to its member by position, so reading, writing and listing the switches share one
// table. The pointer leads into s and lives only as long as s does; an unknown key gives null.
bool* switchOf(IosArchiveSettings& s, const QString& key)
{
    bool* fields[] = {&s.date, &s.pib, &s.email, &s.partnerName, &s.nameFirst, &s.partnerCode, &s.firmFolder, &s.yearFolder, &s.dateFolder};
    for (int i = 0; i < 9; ++i)
        if (key == QLatin1StringView(kSwitchKeys[i]))
            return fields[i];
    return nullptr;
}

// "31.12.2024" becomes "31-12-2024"; the year folder and the extension are then the only other
// places where digits and dots meet in a path.
QString dashedDate(const QString& date)
{
    return QString(date).replace(u'.', u'-');
}

// Number 0 is the plain name; later ones go before the extension: "IOS_7.pdf" with 2 gives "IOS_7
// (2).pdf". The extra 1 taken off the length is the dot, which suffix() does not count.
QString candidateName(const QString& name, int n)
{
    if (n == 0)
        return name;
    const QFileInfo info(name);
    const QString stem = name.left(name.size() - (info.suffix().isEmpty() ? 0 : info.suffix().size() + 1));
    return stem + QStringLiteral(" (%1).pdf").arg(n);
}

// The code is passed in rather than read from errno here, because a close() between the failure
// and this call may overwrite errno.
QString systemError(int code, const QString& path)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(code)));
}

// The create-and-lock form, where the file system has no hard links: an empty file created by
// appending, locked at once, written only while still empty.
std::optional<QString> writeByLock(const QString& path, const QByteArray& bytes)
{
#ifndef Q_OS_WIN
    const QByteArray native = QFile::encodeName(path);
    // There is no O_TRUNC, so opening a file that another writer has already filled does not cut
    // it; the size check under the lock decides whose file it is.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw AppError(systemError(errno, path));
    // LOCK_NB makes a held lock an immediate error instead of a wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        throw AppError(systemError(e, path));
    }
    struct stat st {};
    // Checked only once the lock is held: a size above zero means the name was filled between the
    // caller's existence test and this point. No value tells the caller to try the next number.
    if (::fstat(fd, &st) != 0 || st.st_size > 0) {
        ::close(fd);
        return std::nullopt; // another writer took the name in between
    }
    qsizetype done = 0;
    // write() may take fewer bytes than it was given, so the loop goes on from where the last call
    // stopped. With 10 bytes and a first write of 6, the second asks for the remaining 4.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            throw AppError(systemError(e, path));
        }
        done += n;
    }
    // The file counts as archived only once the system has passed its bytes to the disk; a failure
    // here is reported like a failed write.
    if (::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        throw AppError(systemError(e, path));
    }
    ::close(fd);
    return path;
#else
    QFile f(path);
    // NewOnly refuses a file that already exists, so an archived PDF is not overwritten; the
    // caller goes on to the next number.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::nullopt;
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw AppError(f.errorString());
    f.close();
    return path;
#endif
}

} // namespace

// ---- settings and names ----

const QList<std::pair<QString, QString>>& iosArchiveSwitchLabels()
{
    // The keys must be ones switchOf() knows: the dialog makes a check box for each entry, and
    // setSwitch() ignores an unknown key, so such a box would change nothing.
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("date"), QStringLiteral("Datum u nazivu fajla")},
        {QStringLiteral("pib"), QStringLiteral("PIB u nazivu")},
        {QStringLiteral("email"), QStringLiteral("Email u nazivu")},
        {QStringLiteral("partnerName"), QStringLiteral("Naziv partnera u nazivu")},
        {QStringLiteral("nameFirst"), QStringLiteral("Naziv partnera ispred osnovnog naziva")},
        {QStringLiteral("partnerCode"), QStringLiteral("Šifra partnera u nazivu")},
        {QStringLiteral("firmFolder"), QStringLiteral("Podfolder firme")},
        {QStringLiteral("yearFolder"), QStringLiteral("Podfolder godine")},
        {QStringLiteral("dateFolder"), QStringLiteral("Podfolder datuma")},
    };
    return labels;
}

// A key that is absent keeps its default, so a text stored with fewer switches still loads. One
// switch that is not a boolean rejects the whole object: {"directory": "X", "pib": "da"} gives
// plain defaults, without the directory, and sets ok to false.
IosArchiveSettings IosArchiveSettings::fromJson(const QJsonObject& json, bool* ok)
{
    IosArchiveSettings s;
    if (ok)
        *ok = true;
    if (json.contains(QStringLiteral("directory")))
        s.directory = finJsonText(json.value(QStringLiteral("directory")));
    if (json.contains(QStringLiteral("base")))
        s.base = finJsonText(json.value(QStringLiteral("base")));
    QStringList keys{QStringLiteral("expanded")};
    for (const char* k : kSwitchKeys)
        keys << QLatin1StringView(k);
    for (const QString& key : keys) {
        if (!json.contains(key))
            continue;
        const QJsonValue v = json.value(key);
        if (!v.isBool()) {
            if (ok)
                *ok = false;
            return {};
        }
        // "expanded" is not in the table of switchOf(), which would give null for it, so it has to
        // be handled before the pointer is followed.
        if (key == u"expanded")
            s.expanded = v.toBool();
        else
            *switchOf(s, key) = v.toBool();
    }
    return s;
}

// Text that is no JSON, no object or holds a wrongly typed switch ends as default settings; the
// caller gets no sign of which it was.
IosArchiveSettings IosArchiveSettings::fromText(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return fromJson(doc.object());
}

// Writes the same keys that fromJson() reads, so stored settings come back unchanged.
QJsonObject IosArchiveSettings::toJson() const
{
    QJsonObject o{{"directory", directory}, {"base", base}, {"expanded", expanded}};
    for (const auto& [key, on] : switches())
        o.insert(key, on);
    return o;
}

// switchOf() needs an object it may change, so a copy is read here. The pairs come in the order of
// kSwitchKeys.
QList<std::pair<QString, bool>> IosArchiveSettings::switches() const
{
    IosArchiveSettings copy = *this;
    QList<std::pair<QString, bool>> out;
    for (const char* k : kSwitchKeys)
        out.append({QLatin1StringView(k), *switchOf(copy, QLatin1StringView(k))});
    return out;
}

void IosArchiveSettings::setSwitch(const QString& key, bool on)
{
    if (bool* field = switchOf(*this, key))
        *field = on;
}

// Each switch adds one level, always in the order firm, year, date. With all three on, the
// directory "D", the firm "A B", the year 2024 and the date 31.12.2024 give
// "D/A_B/2024/31-12-2024". iosFilePart() removes slashes, so one part cannot become two levels.
QString IosArchiveSettings::folder(const QString& firmName, const QString& year, const QString& issueDate) const
{
    QString path = directory;
    if (firmFolder)
        path = QDir(path).filePath(iosFilePart(firmName));
    if (yearFolder)
        path = QDir(path).filePath(iosFilePart(year));
    if (dateFolder)
        path = QDir(path).filePath(iosFilePart(dashedDate(issueDate)));
    return QDir::cleanPath(path);
}

// Parts are added in a fixed order. With base "IOS", date 31.12.2024, PIB "123", code "7" and name
// "Alfa", and those switches on, the result is "IOS_31-12-2024_[123]_7_Alfa.pdf"; with nameFirst
// also on it is "7_Alfa_IOS_31-12-2024_[123].pdf".
QString IosArchiveSettings::filename(const QJsonObject& info, const QString& code, const QString& issueDate) const
{
    QString name = iosFilePart(base);
    if (date)
        name += u'_' + iosFilePart(dashedDate(issueDate));
    const QString pibText = finJsonText(info.value(QStringLiteral("PIB")));
    // A partner without this value gets no empty brackets in the name.
    if (pib && !pibText.isEmpty())
        name += QStringLiteral("_[") + iosFilePart(pibText) + u']';
    const QString mail = finJsonText(info.value(QStringLiteral("EMAIL")));
    if (email && !mail.isEmpty())
        name += QStringLiteral("_[") + iosFilePart(mail) + u']';
    if (partnerName) {
        // A partner without a NAZIV entry is named by the code instead.
        QString part = iosFilePart(info.contains(QStringLiteral("NAZIV")) ? finJsonText(info.value(QStringLiteral("NAZIV"))) : code);
        if (partnerCode)
            part = iosFilePart(code) + u'_' + part;
        // nameFirst matters only together with partnerName; a code on its own goes in front in
        // either case.
        name = nameFirst ? part + u'_' + name : name + u'_' + part;
    } else if (partnerCode) {
        name = iosFilePart(code) + u'_' + name;
    }
    // The cut comes before the extension is added, so a long name still ends in ".pdf" and has at
    // most 184 characters. candidateName() may add a number such as " (2)" on top of that.
    if (name.size() > 180)
        name = name.left(180);
    return name + QStringLiteral(".pdf");
}

// The home folder stands in where the platform names no documents folder. The folder itself is
// created only when a PDF is written.
QString iosDefaultDirectory()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("IOS"));
}

// Makes one path component that common file systems accept. "A/B  d.o.o." becomes "A_B_d.o.o": the
// slash is replaced, the two blanks become one underscore and the last dot goes.
QString iosFilePart(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            out += u'_';
        else
            out += c;
    }
    // Runs after the reserved characters are replaced, so a run of blanks gives one underscore,
    // while tabs and line breaks have by then become one underscore each.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    out.replace(blanks, QStringLiteral("_"));
    // Windows drops dots and blanks at the end of a name, so the file on disk would not match the
    // remembered path. This comes before the empty test, because "..." has nothing left afterwards
    // and must become "IOS".
    while (!out.isEmpty() && (out.endsWith(u'.') || out.endsWith(u' ')))
        out.chop(1);
    if (out.isEmpty() || out == u"." || out == u"..")
        out = QStringLiteral("IOS");
    // Windows reserves these names in any letter case and also with an extension: "con" becomes
    // "_con" and "COM1.x" becomes "_COM1.x", while "CONTO" stays as it is.
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"), QRegularExpression::CaseInsensitiveOption);
    if (device.match(out).hasMatch())
        out.prepend(u'_');
    return out.left(100);
}

// Tells only whether there is some text; blanks count as none, and the form of the address is not
// checked.
bool iosHasEmail(const QJsonValue& value)
{
    return !finJsonText(value).trimmed().isEmpty();
}

// Account, period, form and issue date tell one statement from another, so the same choice later
// gives the same key and finds its files. Base64 in its URL form uses "-" and "_" in place of "+"
// and "/", which keeps quotes, commas and slashes out of the preference key.
QString iosStatementKey(const QJsonObject& reply, const QString& form, const QString& issueDate)
{
    const QJsonObject options = reply.value(QStringLiteral("options")).toObject();
    const QJsonArray parts{reply.value(QStringLiteral("konto")), options.value(QStringLiteral("datum_od")), options.value(QStringLiteral("datum_do")),
                           form, issueDate};
    return QString::fromLatin1(QJsonDocument(parts).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding));
}

// One set of settings per operator, shared by the firms that operator works in.
QString iosSettingsKey(const QString& operId)
{
    return QStringLiteral("fin.ios.archive.operator.") + operId;
}

// restore() reads this key only when the operator has no settings under iosSettingsKey(); saving
// goes to the other key.
QString iosLegacySettingsKey(const QString& firmId, const QString& operId)
{
    return QStringLiteral("fin.ios.archive.") + firmId + u'.' + operId;
}

// Firm, year and operator are needed besides the statement key, which holds none of them: the same
// account and period may exist in two firms.
QString iosFilesKey(const AppSession& session, const QString& statementKey)
{
    return QStringLiteral("fin.ios.files.%1.%2.%3.%4").arg(session.firmId(), session.posGod, session.operId, statementKey);
}

// ---- the writer ----

QString writeIosArchive(const QString& folder, const QString& name, const QByteArray& bytes)
{
    namespace fs = std::filesystem;
    // The PDF is first written in full to a temporary file in the target folder, then given its
    // final name in one step. A reader thus does not meet a half-written document on the hard-link
    // path, and an existing file is kept.
    std::error_code ec;
    const fs::path dir = fs::path(QDir::toNativeSeparators(folder).toStdU16String());
    // A folder that already exists is no error here, so ec is set only when the path could not be
    // made.
    fs::create_directories(dir, ec);
    if (ec)
        throw AppError(QStringLiteral("Folder nije napravljen: %1 (%2)").arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(ec.message().c_str())));
    // The bytes complete on disk first, under a name no reader takes for an archived PDF.
    const QString tempPath =
        QDir(folder).filePath(QStringLiteral(".ios-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part"));
    {
        // The inner block ends the life of the file object before the naming starts.
        QFile temp(tempPath);
        if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw AppError(temp.fileName() + QStringLiteral(": ") + temp.errorString());
        if (temp.write(bytes) != bytes.size() || !temp.flush()) {
            // The reason is read first, because closing the file resets its error text.
            const QString why = temp.errorString();
            temp.close();
            QFile::remove(tempPath);
            throw AppError(tempPath + QStringLiteral(": ") + why);
        }
#ifndef Q_OS_WIN
        ::fsync(temp.handle());
#endif
        temp.close();
    }
    bool links = true;
    // Number 0 tries the plain name, then (1), (2) and so on; kIosArchiveNames limits the
    // attempts.
    for (int n = 0; n < kIosArchiveNames; ++n) {
        const QString candidate = QDir(folder).filePath(candidateName(name, n));
        // Only a shortcut past names known to be taken. It decides nothing by itself, since
        // another writer can take the name right after it; link() or the lock settles that.
        if (QFileInfo::exists(candidate))
            continue;
        if (links) {
#ifndef Q_OS_WIN
            // link() fails when the target exists, where rename() would replace it, so testing and
            // taking the name are a single step.
            if (::link(QFile::encodeName(tempPath).constData(), QFile::encodeName(candidate).constData()) == 0) {
                // Both names lead to the same data, so removing the temporary one leaves the
                // archived file whole.
                QFile::remove(tempPath);
                return candidate;
            }
            const int e = errno;
            if (e == EEXIST)
                continue; // another writer took it in between
            // These codes mean that the folder cannot hold hard links, which calls for the other
            // way of writing. Anything else, such as a full disk, would hit the next name too and
            // ends the attempt.
            if (e != EPERM && e != ENOTSUP && e != EOPNOTSUPP && e != EXDEV && e != ENOSYS) {
                QFile::remove(tempPath);
                throw AppError(systemError(e, candidate));
            }
#endif
            // Stays false for the remaining numbers, so a folder without hard links is asked only
            // once. On Windows the first pass comes straight here.
            links = false;
        }
        try {
            // This way writes the bytes again from memory under the final name; the temporary file
            // is then only removed. No value means the name was taken and the loop goes on.
            if (const std::optional<QString> written = writeByLock(candidate, bytes)) {
                QFile::remove(tempPath);
                return *written;
            }
        } catch (...) {
            // The temporary file is removed on the error path as well, so a failed attempt leaves
            // no ".part" file behind.
            QFile::remove(tempPath);
            throw;
        }
    }
    // Reached when each number up to the limit was taken.
    QFile::remove(tempPath);
    throw AppError(QStringLiteral("Nema slobodnog naziva IOS fajla."));
}

// ---- mail ----

bool iosInsideFolder(const QString& root, const QString& path)
{
    // Canonical paths have links and ".." resolved, so two spellings of one place compare equal. A
    // path that does not exist has no canonical form; its cleaned absolute form is used then.
    const auto canonical = [](const QString& p) {
        const QFileInfo info(p);
        const QString c = info.canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : c;
    };
    const QString r = canonical(root);
    const QString p = canonical(path);
    if (r.isEmpty() || p.isEmpty())
        return false;
    // The slash after the root keeps a sibling out: "/a/IOS2/x.pdf" begins with "/a/IOS" but not
    // with "/a/IOS/". The root does not count as inside itself.
    return p.startsWith(r.endsWith(u'/') ? r : r + u'/');
}


// ---- the dialog ----

namespace {

// Gives the edited recipients, subject and body, or no value when the form was cancelled. The
// texts are taken by value because the coroutine waits while the form is open.
QCoro::Task<std::optional<QJsonObject>> showEmailForm(QWidget* parent, QString name, QString to, QString subject, QString body, QString pdf)
{
    auto* form = new QDialog(parent);
    form->setWindowTitle(QStringLiteral("Pošalji sačuvan IOS — ") + name);
    form->setMinimumWidth(600);
    auto* column = new QVBoxLayout(form);
    auto* attachment = new QLabel(QStringLiteral("PDF prilog: ") + QDir::toNativeSeparators(pdf), form);
    attachment->setTextInteractionFlags(Qt::TextSelectableByMouse);
    attachment->setWordWrap(true);
    column->addWidget(attachment);
    auto* fields = new QFormLayout;
    auto* toField = new QLineEdit(to, form);
    toField->setObjectName(QStringLiteral("iosEmailTo"));
    auto* subjectField = new QLineEdit(subject, form);
    subjectField->setObjectName(QStringLiteral("iosEmailSubject"));
    auto* bodyField = new QPlainTextEdit(body, form);
    bodyField->setObjectName(QStringLiteral("iosEmailBody"));
    // Four lines of the message at least, eight at most; a longer one scrolls.
    const auto linesHigh = [bodyField](int lines) {
        // A height for whole lines: the text lines, the document's margin above and below, and the
        // frame on both sides.
        return bodyField->fontMetrics().lineSpacing() * lines + int(2 * bodyField->document()->documentMargin()) + 2 * bodyField->frameWidth();
    };
    bodyField->setMinimumHeight(linesHigh(4));
    bodyField->setMaximumHeight(linesHigh(8));
    fields->addRow(QStringLiteral("Primaoci"), toField);
    fields->addRow(QStringLiteral("Predmet"), subjectField);
    fields->addRow(QStringLiteral("Poruka"), bodyField);
    column->addLayout(fields);
    column->addWidget(new QLabel(QStringLiteral("PDF ostaje u lokalnoj arhivi bez obzira na ishod slanja."), form));
    // The closing row as the program draws it: "Otkaži" before "Pošalji".
    const ZuvClosingRow closing = zuvClosingRow(form, QStringLiteral("Otkaži"), QStringLiteral("Pošalji"));
    QHBoxLayout* buttons = closing.row;
    QPushButton* cancel = closing.cancel;
    QPushButton* sendButton = closing.confirm;
    // Set once by hand, because textChanged comes only with a later edit and the field may already
    // hold an address.
    sendButton->setEnabled(!toField->text().trimmed().isEmpty());
    QObject::connect(toField, &QLineEdit::textChanged, sendButton, [sendButton](const QString& t) { sendButton->setEnabled(!t.trimmed().isEmpty()); });
    QObject::connect(sendButton, &QPushButton::clicked, form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    column->addLayout(buttons);
    // Shared by the lambda below and this coroutine. The lambda is connected before the wait
    // begins, so the answer is stored by the time the coroutine goes on.
    auto result = std::make_shared<std::optional<QJsonObject>>();
    QObject::connect(form, &QDialog::finished, form, [=](int code) {
        if (code != QDialog::Accepted)
            return;
        *result = QJsonObject{{"to", toField->text()}, {"subject", subjectField->text()}, {"body", bodyField->toPlainText()}};
    });
    QPointer<QDialog> guardForm(form);
    // open() shows the form as modal and returns at once; the event loop keeps running while the
    // next line waits.
    form->open();
    co_await qCoro(form, &QDialog::finished);
    // The coroutine may go on from inside the form's own signal, so the form is deleted later by
    // the event loop, not here.
    form->deleteLater();
    co_return *result;
}

} // namespace

// Builds the widgets, then restores and refreshes. Restoring needs the folder, base and switch
// widgets, and the first refresh needs the table and the buttons, so both calls stay at the end.
FinIosArchiveDialog::FinIosArchiveDialog(AppSession session, QJsonObject reply, QStringList partners, QString form, QString issueDate,
                                         IosPdfBuilder buildPdf, QWidget* parent)
    : QDialog(parent)
    , m_session(std::move(session))
    , m_reply(std::move(reply))
    , m_partners(std::move(partners))
    , m_form(std::move(form))
    , m_issueDate(std::move(issueDate))
    , m_buildPdf(std::move(buildPdf))
    , m_alive(std::make_shared<bool>(true))
{
    setWindowTitle(QStringLiteral("eForma IOS-a — lokalna PDF arhiva"));
    resize(1150, 820);
    // Partners with an e-mail address start selected, as markWithEmail() would leave them.
    for (const QString& code : m_partners)
        if (iosHasEmail(info(code).value(QStringLiteral("EMAIL"))))
            m_selected.insert(code);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("eForma IOS-a — lokalna PDF arhiva"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    column->addWidget(title);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setIndicatorSize(6);
    column->addWidget(m_progress);

    auto* formRow = new QHBoxLayout;
    m_formLine = new QLabel(this);
    m_expand = new QPushButton(this);
    m_expand->setObjectName(QStringLiteral("iosArchiveExpand"));
    formRow->addWidget(m_formLine, 1);
    formRow->addWidget(m_expand);
    column->addLayout(formRow);
    // Whether the panel is open is a stored setting too, so the dialog comes back the way it was
    // left.
    connect(m_expand, &QPushButton::clicked, this, [this] {
        m_settings.expanded = !m_settings.expanded;
        persist();
        refresh();
    });

    m_panel = new QWidget(this);
    auto* panelForm = new QFormLayout(m_panel);
    m_formBox = new QComboBox(m_panel);
    m_formBox->setObjectName(QStringLiteral("iosArchiveForm"));
    for (const auto& [id, label] : iosFormLabels())
        m_formBox->addItem(label, id);
    // findData() gives -1 for a form that is not in the list; the box then shows its first entry.
    m_formBox->setCurrentIndex(std::max(0, m_formBox->findData(m_form)));
    // activated comes only from the user's choice, so the setCurrentIndex() inside setForm() does
    // not call setForm() again.
    connect(m_formBox, &QComboBox::activated, this, [this](int i) { setForm(m_formBox->itemData(i).toString()); });
    panelForm->addRow(QStringLiteral("Forma IOS-a"), m_formBox);
    auto* folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(m_panel);
    m_folder->setObjectName(QStringLiteral("iosArchiveFolder"));
    auto* chooseFolder = new QPushButton(QStringLiteral("Izaberi folder"), m_panel);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(chooseFolder);
    panelForm->addRow(QStringLiteral("Odredišni folder"), folderRow);
    // textEdited is not sent for setText(), so filling the field in restore() writes nothing back.
    // persist() takes the text from the field itself.
    connect(m_folder, &QLineEdit::textEdited, this, [this] {
        persist();
        refresh();
    });
    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Odredišni folder"), m_folder->text());
        if (chosen.isEmpty())
            return;
        // Set by code, so textEdited stays silent and the saving and refreshing are done here.
        m_folder->setText(QDir::toNativeSeparators(chosen));
        persist();
        refresh();
    });
    m_base = new QLineEdit(m_panel);
    m_base->setObjectName(QStringLiteral("iosArchiveBase"));
    panelForm->addRow(QStringLiteral("Osnovni naziv fajla"), m_base);
    connect(m_base, &QLineEdit::textEdited, this, [this] {
        m_settings.base = m_base->text();
        persist();
        refresh();
    });
    for (const auto& [key, label] : iosArchiveSwitchLabels()) {
        auto* box = new QCheckBox(label, m_panel);
        box->setObjectName(QStringLiteral("iosSwitch_") + key);
        panelForm->addRow(box);
        m_switches.append({key, box});
        // toggled comes for changes made by code as well, which is why restore() blocks the boxes'
        // signals.
        connect(box, &QCheckBox::toggled, this, [this, key = key](bool on) {
            m_settings.setSwitch(key, on);
            persist();
            refresh();
        });
    }
    panelForm->addRow(new QLabel(QStringLiteral("Postojeći fajlovi se čuvaju. Novi fajl sa istim nazivom dobija nastavak (1), (2)…"), m_panel));
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_panel);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(310);
    scroll->setObjectName(QStringLiteral("iosArchivePanel"));
    column->addWidget(scroll);
    // refresh() finds the scroll area through this property and hides it as a whole, frame and
    // fixed height included, when the settings are folded.
    m_panel->setProperty("scrollArea", QVariant::fromValue<QObject*>(scroll));

    auto* marks = new QHBoxLayout;
    m_markEmail = new QPushButton(QStringLiteral("Markiraj sa emailom"), this);
    m_saveSettings = new QPushButton(QStringLiteral("Sačuvaj podešavanja"), this);
    marks->addWidget(m_markEmail);
    marks->addWidget(m_saveSettings);
    marks->addStretch(1);
    column->addLayout(marks);
    connect(m_markEmail, &QPushButton::clicked, this, [this] { markWithEmail(); });
    connect(m_saveSettings, &QPushButton::clicked, this, [this] {
        if (remember())
            setStatusLine(QStringLiteral("Podešavanja sačuvana."));
    });

    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("iosArchiveTable"));
    // The heading of "Izbor": none, some or all partners selected; a press selects all or none.
    // Its box and title sit close together, so that both fit the column of 60.
    const ZuvTableCheckHeading markHeading = zuvTableCheckHeading(m_table, QStringLiteral("Izbor"), QStringLiteral("Markiraj / demarkiraj sve"));
    m_markHeading = markHeading.heading;
    m_markHeading->setObjectName(QStringLiteral("iosArchiveMarkHeading"));
    m_markAll = markHeading.box;
    m_markAll->setObjectName(QStringLiteral("iosArchiveMarkAll"));
    // clicked, unlike toggled, is not sent when fillTable() sets the state of the box.
    connect(m_markAll, &QCheckBox::clicked, this, [this] { markAll(); });
    column->addWidget(m_table, 1);

    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("iosArchiveStatus"));
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusLine->setWordWrap(true);
    column->addWidget(m_statusLine);

    auto* buttons = new QHBoxLayout;
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_generate = new QPushButton(QStringLiteral("Formiraj PDF-ove"), this);
    m_openFolder = new QPushButton(QStringLiteral("Otvori folder"), this);
    m_preview = new QPushButton(QStringLiteral("Pogledaj dokument"), this);
    m_send = new QPushButton(QStringLiteral("Pošalji emailom"), this);
    for (QPushButton* b : {m_close, m_generate, m_openFolder, m_preview, m_send}) {
        b->setAutoDefault(true);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_generate, &QPushButton::clicked, this, [this] { generate(); });
    connect(m_preview, &QPushButton::clicked, this, [this] {
        // The current row is brought into range before it is used as an index.
        if (!m_partners.isEmpty())
            preview(m_partners[std::clamp(m_current, 0, int(m_partners.size()) - 1)]);
    });
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (m_fileOrder.isEmpty())
            return;
        // The folder comes from the first recorded file, not from the folder field, which may have
        // been edited since that file was written.
        const QString folder = QFileInfo(m_files.value(m_fileOrder.first())).absolutePath();
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            setStatusLine(QStringLiteral("Folder nije otvoren."));
    });
    // The stored settings have to be in place first: refresh() shows the file names they lead to.
    restore();
    refresh();
    m_table->setFocus();
}

// Coroutines and workers hold their own share of this flag, so it outlives the dialog. Once it is
// false they stop before touching members or before writing the next file.
FinIosArchiveDialog::~FinIosArchiveDialog()
{
    *m_alive = false;
}

// A partner missing from the reply gives an empty object, so callers read empty values and need no
// test of their own.
QJsonObject FinIosArchiveDialog::info(const QString& code) const
{
    return m_reply.value(QStringLiteral("partner_info")).toObject().value(code).toObject();
}

QString FinIosArchiveDialog::statusLine() const
{
    return m_statusLine->text();
}

// Partners without an entry have had neither a stored file nor an attempt for the current form.
QString FinIosArchiveDialog::status(const QString& code) const
{
    return m_status.value(code, QStringLiteral("Nije formiran"));
}

// A QSet has no order of its own, so the codes are gathered in the order of the partners.
QStringList FinIosArchiveDialog::selected() const
{
    QStringList out;
    for (const QString& code : m_partners)
        if (m_selected.contains(code))
            out << code;
    return out;
}

QCheckBox* FinIosArchiveDialog::switchBox(const QString& key) const
{
    for (const auto& [k, box] : m_switches)
        if (k == key)
            return box;
    return nullptr;
}

void FinIosArchiveDialog::setStatusLine(const QString& text)
{
    m_statusLine->setText(text);
}

// The operator's own settings win, the older key per firm comes second, and the defaults apply
// when neither exists. Settings found under the older key move to the new one with the next save.
void FinIosArchiveDialog::restore()
{
    QVariant stored = ZuvPreferences::value(iosSettingsKey(m_session.operId));
    if (!stored.isValid())
        stored = ZuvPreferences::value(iosLegacySettingsKey(m_session.firmId(), m_session.operId));
    if (stored.isValid())
        m_settings = IosArchiveSettings::fromText(stored.toString());
    // Stored settings can hold an empty directory, for instance after the field was cleared; the
    // default folder fills it in again.
    if (m_settings.directory.trimmed().isEmpty())
        m_settings.directory = iosDefaultDirectory();
    m_folder->setText(m_settings.directory);
    m_base->setText(m_settings.base);
    for (const auto& [key, box] : m_switches) {
        // Without the block each box would run its toggled handler and save the settings while
        // they are still being restored.
        const QSignalBlocker block(box);
        for (const auto& [k, on] : m_settings.switches())
            if (k == key)
                box->setChecked(on);
    }
    // Until this is set, refresh() shows the progress bar and keeps the generate button off.
    m_loaded = true;
    restoreFiles();
}

// Adds the files remembered for this account, period, form and date. It only adds or replaces
// entries; whoever needs an empty list, as setForm() does, clears it first.
void FinIosArchiveDialog::restoreFiles()
{
    const QString key = iosFilesKey(m_session, iosStatementKey(m_reply, m_form, m_issueDate));
    const QVariant stored = ZuvPreferences::value(key);
    if (!stored.isValid())
        return;
    // A stored text that cannot be read gives an empty object, and so no files.
    const QJsonObject list = QJsonDocument::fromJson(stored.toString().toUtf8()).object();
    for (const QString& code : m_partners) {
        const QJsonValue path = list.value(code);
        if (!path.isString())
            continue;
        // m_fileOrder holds each code once even though this runs again at each preview; its first
        // entry decides which folder the folder button opens.
        if (!m_files.contains(code))
            m_fileOrder << code;
        m_files.insert(code, path.toString());
        m_status.insert(code, QStringLiteral("Ranije sačuvan"));
    }
}

// The two text fields are the current truth for directory and base, so they are copied into
// m_settings before the write. Callers that go on to use m_settings rely on that.
bool FinIosArchiveDialog::remember()
{
    m_settings.directory = m_folder->text();
    m_settings.base = m_base->text();
    return ZuvPreferences::setValue(iosSettingsKey(m_session.operId),
                                    QString::fromUtf8(QJsonDocument(m_settings.toJson()).toJson(QJsonDocument::Compact)));
}

// Speaks only on failure, so ordinary edits do not overwrite the message in the status line.
void FinIosArchiveDialog::persist()
{
    if (!remember())
        setStatusLine(QStringLiteral("Podešavanja nisu sačuvana: ") + QStringLiteral("skladište podešavanja nije upisano."));
}

// Writes the whole map under the key of the current form, so m_files must hold only files of that
// form. It throws where persist() merely reports: generate() shows the text in place of its
// totals.
void FinIosArchiveDialog::saveFiles()
{
    QJsonObject list;
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it)
        list.insert(it.key(), it.value());
    if (!ZuvPreferences::setValue(iosFilesKey(m_session, iosStatementKey(m_reply, m_form, m_issueDate)),
                                  QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))))
        throw AppError(QStringLiteral("Spisak PDF-ova nije sačuvan."));
}

// Gives the text of one cell; a row out of range or an unknown key gives an empty text.
QString FinIosArchiveDialog::cell(int row, const QString& key) const
{
    if (row < 0 || row >= m_partners.size())
        return {};
    const QString code = m_partners[row];
    const QJsonObject i = info(code);
    if (key == u"mark")
        return m_selected.contains(code) ? QStringLiteral("Izabran") : QStringLiteral("Nije izabran");
    if (key == u"code")
        return code;
    if (key == u"name")
        return iosPartnerCaption(i.contains(QStringLiteral("NAZIV")) ? i.value(QStringLiteral("NAZIV")) : QJsonValue(code), i.value(QStringLiteral("POSTA")));
    if (key == u"email")
        return i.value(QStringLiteral("EMAIL")).toString();
    if (key == u"filename") {
        // A formed file shows its full path, with the number it was given. Otherwise the cell
        // shows the name the present settings lead to, still without a number.
        if (m_files.contains(code))
            return QDir::toNativeSeparators(m_files.value(code));
        IosArchiveSettings now = m_settings;
        now.directory = m_folder->text();
        now.base = m_base->text();
        return now.filename(i, code, m_issueDate);
    }
    if (key == u"status")
        return status(code);
    return {};
}

// The one place where the state reaches the widgets, to be called after each change of m_busy,
// m_files, m_form, the settings or the selection. It reads state and saves nothing.
void FinIosArchiveDialog::refresh()
{
    m_formLine->setText(QStringLiteral("Forma: ") + iosFormLabel(m_form));
    m_expand->setText(m_settings.expanded ? QStringLiteral("Skupi podešavanja") : QStringLiteral("Raširi podešavanja"));
    if (auto* area = qobject_cast<QWidget*>(m_panel->property("scrollArea").value<QObject*>()))
        area->setVisible(m_settings.expanded);
    // The bar runs while the settings are not yet restored and while PDFs are being formed or
    // sent.
    m_progress->setRunning(!m_loaded || m_busy);
    fillTable();
    const bool idle = !m_busy;
    // While work runs the inputs are off, so neither the settings nor the selection change under
    // the loop.
    for (QWidget* w : std::initializer_list<QWidget*>{m_expand, m_formBox, m_folder, m_base, m_markEmail, m_saveSettings, m_table, m_close})
        w->setEnabled(idle);
    for (const auto& [key, box] : m_switches)
        box->setEnabled(idle);
    m_generate->setEnabled(idle && m_loaded);
    // Opening the folder and sending both need at least one recorded file; forming does not.
    m_openFolder->setEnabled(idle && !m_files.isEmpty());
    m_send->setEnabled(idle && !m_files.isEmpty());
    m_preview->setEnabled(idle && !m_partners.isEmpty());
}

void FinIosArchiveDialog::fillTable()
{
    // The empty case is tested first: with no partners both sizes are 0, and the second test alone
    // would show the box as checked.
    m_markAll->setCheckState(m_selected.isEmpty()                     ? Qt::Unchecked
                             : m_selected.size() == m_partners.size() ? Qt::Checked
                                                                      : Qt::PartiallyChecked);
    m_markAll->setEnabled(!m_busy && !m_partners.isEmpty());
    static const QList<std::pair<const char*, const char*>> columns{{"mark", "Izbor"}, {"code", "Šifra"}, {"name", "Partner"},
                                                                     {"email", "Email"}, {"filename", "PDF fajl"}, {"status", "Status"}};
    // Widths belong to the columns by position, so both lists must keep the same length and order.
    static const int widths[] = {60, 90, 210, 200, 390, 220};
    // The table keeps the callbacks made below, so they hold a guarded pointer instead of a bare
    // this.
    QPointer<FinIosArchiveDialog> self(this);
    ZuvTableConfig config;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        ZuvTableColumn c;
        c.key = QString::fromUtf8(columns[i].first);
        c.title = QString::fromUtf8(columns[i].second);
        c.width = widths[i];
        config.columns.append(c);
    }
    // The reference is taken after the last append, since appending may move the columns in
    // memory.
    ZuvTableColumn& mark = config.columns[0];
    mark.header = m_markHeading;
    mark.cellPainter = zuvCheckBoxCell(
        m_table, [](const ZuvTableRow& row) { return row.value(QStringLiteral("mark")).toBool(); },
        [self](const ZuvTableRow&) { return self && !self->m_busy; });
    mark.onTap = [self](const ZuvTableRow& row) {
        // The code is copied now, because the row belongs to a grid that will have been rebuilt by
        // the time the timer fires.
        const QString code = row.value(QStringLiteral("code")).toString();
        // After the grid has finished with the click: the change rebuilds it.
        QTimer::singleShot(0, self, [self, code] {
            if (self)
                self->toggle(code);
        });
    };
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowActions = {};
    QList<ZuvTableRow> rows;
    for (int r = 0; r < m_partners.size(); ++r) {
        // The mark goes in as a boolean for the painter, not through cell(), which would give the
        // words "Izabran" or "Nije izabran".
        ZuvTableRow row{{QStringLiteral("mark"), m_selected.contains(m_partners[r])}};
        for (const char* key : {"code", "name", "email", "filename", "status"})
            row.insert(QString::fromUtf8(key), cell(r, QString::fromUtf8(key)));
        rows.append(row);
    }
    // The test for an empty list is needed: the upper bound would be -1, and std::clamp is
    // undefined when the upper bound lies below the lower one.
    m_current = m_partners.isEmpty() ? 0 : std::clamp(m_current, 0, int(m_partners.size()) - 1);
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = m_current;
    // Only notes the row. A refresh here would rebuild the table in the middle of its own
    // selection change.
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_current = index;
    };
    // Space turns the current partner's selection; Enter shows its PDF.
    params.onMark = [self](int index) {
        if (self && index >= 0 && index < self->m_partners.size())
            self->toggle(self->m_partners[index]);
    };
    params.onActivate = [self](int index) {
        if (self && index >= 0 && index < self->m_partners.size())
            self->preview(self->m_partners[index]);
    };
    m_table->build(rows, config, params);
}

// A partial selection becomes a full one: 3 of 5 selected gives 5, and 5 of 5 gives none.
void FinIosArchiveDialog::markAll()
{
    if (m_busy || m_partners.isEmpty())
        return;
    if (m_selected.size() == m_partners.size())
        m_selected.clear();
    else
        m_selected = QSet<QString>(m_partners.begin(), m_partners.end());
    // The click has already changed the box by itself; this sets it to match the selection again.
    refresh();
}

void FinIosArchiveDialog::toggle(const QString& code)
{
    if (m_busy)
        return;
    if (m_selected.contains(code))
        m_selected.remove(code);
    else
        m_selected.insert(code);
    refresh();
}

// Replaces the selection instead of adding to it, so partners without an address lose their mark.
void FinIosArchiveDialog::markWithEmail()
{
    m_selected.clear();
    for (const QString& code : m_partners)
        if (iosHasEmail(info(code).value(QStringLiteral("EMAIL"))))
            m_selected.insert(code);
    refresh();
}

void FinIosArchiveDialog::setForm(const QString& form)
{
    if (m_busy)
        return;
    // The form is changed before restoreFiles(), whose key contains it. The old entries are
    // cleared in between, or they would be shown and later saved as files of the new form.
    m_form = form;
    m_formBox->setCurrentIndex(std::max(0, m_formBox->findData(form)));
    m_files.clear();
    m_fileOrder.clear();
    m_status.clear();
    setStatusLine(QStringLiteral("Izabrana je nova forma; formirajte nove PDF-ove. Prethodni fajlovi ostaju na disku."));
    restoreFiles();
    refresh();
}

// Forms the selected partners' PDFs one after another. A failure is noted on that partner's row
// and the loop goes on; the list of files is saved once at the end, and the status line gives the
// totals, such as 4 saved and 1 failed.
QCoro::Task<void> FinIosArchiveDialog::generate()
{
    if (m_busy)
        co_return;
    const QString folderText = m_folder->text().trimmed();
    // A relative folder is refused, since it would depend on the directory the program was started
    // from.
    if (m_selected.isEmpty() || folderText.isEmpty() || QDir::isRelativePath(folderText) || m_base->text().trimmed().isEmpty()) {
        setStatusLine(QStringLiteral("Izaberite partnere, odredišni folder i osnovni naziv."));
        co_return;
    }
    // A local share of the flag: after a wait the dialog may be gone, and m_alive with it.
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    setStatusLine(QString());
    int saved = 0, failed = 0;
    // Brings the text fields into m_settings before the copy below is taken; the copy then holds
    // for the whole run.
    remember();
    refresh();
    const IosArchiveSettings settings = m_settings;
    const QString firm = m_session.firmName();
    for (const QString& code : m_partners) {
        // Tested before the loop body reads any member.
        if (!*alive)
            co_return;
        if (!m_selected.contains(code))
            continue;
        const QString folder = settings.folder(firm, m_session.posGod, m_issueDate);
        const QString name = settings.filename(info(code), code, m_issueDate);
        // The builder, the form and the other values are copied, so the worker has no need to
        // reach into the dialog.
        const IosPdfBuilder build = m_buildPdf;
        const QString form = m_form;
        // Each step off the UI thread looks whether the dialog is still open.
        QFuture<QString> work = runAsync([alive, build, form, code, folder, name] {
            // The builder gets this function too and can call it between its own steps; the
            // exception ends the job early once the dialog is closed.
            const auto checkpoint = [alive] {
                if (!*alive)
                    throw AppError(QStringLiteral("Prozor je zatvoren."));
            };
            const QByteArray bytes = build(form, code, checkpoint);
            // The last look before the disk: a PDF finished after the dialog closed is not
            // written.
            checkpoint();
            return writeIosArchive(folder, name, bytes);
        });
        try {
            const QString path = co_await zuvAwaited(std::move(work));
            if (!*alive)
                co_return;
            // Forming a partner again replaces the path but keeps its place in the order. The
            // earlier file stays on disk, because the new one is given another number.
            if (!m_files.contains(code))
                m_fileOrder << code;
            m_files.insert(code, path);
            m_status.insert(code, QStringLiteral("Sačuvan"));
            ++saved;
        } catch (const std::exception& e) {
            if (!*alive)
                co_return;
            ++failed;
            // Only the status changes; a path recorded earlier for this partner stays in m_files.
            m_status.insert(code, QStringLiteral("Greška: ") + QString::fromUtf8(e.what()).trimmed());
        }
        // Shows each result as it comes, while the buttons stay off because m_busy is still set.
        refresh();
    }
    try {
        saveFiles();
        setStatusLine(QStringLiteral("Sačuvano: %1; neuspešno: %2. PDF-ovi ostaju na disku.").arg(saved).arg(failed));
    } catch (const std::exception& e) {
        setStatusLine(QString::fromUtf8(e.what()));
    }
    // Cleared on both outcomes of the save above, or the dialog could no longer be closed.
    m_busy = false;
    refresh();
}

QCoro::Task<void> FinIosArchiveDialog::preview(QString code)
{
    // The remembered list is read again first, so files recorded since the dialog opened are found
    // as well.
    restoreFiles();
    refresh();
    IosArchiveSettings now = m_settings;
    now.directory = m_folder->text();
    now.base = m_base->text();
    const QString root = QDir::cleanPath(now.directory);
    QString path = m_files.value(code);
    // With no recorded path the plain name under the present settings is tried, without a number.
    if (path.isEmpty())
        path = QDir(now.folder(m_session.firmName(), m_session.posGod, m_issueDate)).filePath(now.filename(info(code), code, m_issueDate));
    const QJsonObject i = info(code);
    // The code stands in for a missing name in the message.
    const QString name = i.value(QStringLiteral("NAZIV")).toString().isEmpty() ? code : i.value(QStringLiteral("NAZIV")).toString();
    // Only what lies in the archive is read: a stored list cannot point the preview elsewhere.
    if (!QFileInfo(path).isFile() || !iosInsideFolder(root, path)) {
        setStatusLine(QStringLiteral("PDF za partnera ") + name + QStringLiteral(" nije pronađen. Prvo formirajte PDF-ove."));
        co_return;
    }
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(f.errorString());
        const QByteArray bytes = f.readAll();
        m_previewed = path;
        QString title = QFileInfo(path).fileName();
        // The title goes without its extension; 4 is the length of ".pdf".
        if (title.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            title.chop(4);
        QCoro::Task<void> opening = ZuvPdfDialog::open(bytes, this, QFileInfo(path).fileName(), title);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        setStatusLine(QString::fromUtf8(e.what()));
    }
}

// m_emailForm, when set, answers in place of the built-in form and takes the same five texts. No
// value from either means that the user cancelled.
QCoro::Task<std::optional<QJsonObject>> FinIosArchiveDialog::askEmail(QString name, QString to, QString subject, QString body, QString pdf)
{
    if (m_emailForm) {
        QCoro::Task<std::optional<QJsonObject>> asking = m_emailForm(name, to, subject, body, pdf);
        co_return co_await std::move(asking);
    }
    QCoro::Task<std::optional<QJsonObject>> asking = showEmailForm(this, name, to, subject, body, pdf);
    co_return co_await std::move(asking);
}

// Goes through the partners that are both selected and have a file, asking for each one's message
// before it is sent. A failed message is counted and the next partner follows.
QCoro::Task<void> FinIosArchiveDialog::send()
{
    if (m_busy)
        co_return;
    QStringList targets;
    // The list is a copy made up front, so refreshing between messages does not disturb the loop.
    for (const QString& code : m_partners)
        if (m_selected.contains(code) && m_files.contains(code))
            targets << code;
    if (targets.isEmpty()) {
        setStatusLine(QStringLiteral("Prvo formirajte PDF-ove."));
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    refresh();
    int prepared = 0, failed = 0;
    for (const QString& code : targets) {
        const QJsonObject i = info(code);
        const QString name = i.value(QStringLiteral("NAZIV")).toString().isEmpty() ? code : i.value(QStringLiteral("NAZIV")).toString();
        QCoro::Task<std::optional<QJsonObject>> asking =
            askEmail(name, i.value(QStringLiteral("EMAIL")).toString(), QStringLiteral("IOS — ") + m_session.firmName(),
                     finReportDefaultBody(m_session, QStringLiteral("Izvod otvorenih stavki")), m_files.value(code));
        const std::optional<QJsonObject> draft = co_await std::move(asking);
        // The dialog may have been destroyed while the form was open, so this comes before the
        // answer is looked at.
        if (!*alive)
            co_return;
        // Cancelling one form ends the whole run, not just that partner. With 5 targets and the
        // second form cancelled after a successful first, the line reads 1 sent and 0 failed, and
        // the other rows keep their status.
        if (!draft)
            break;
        try {
            // The shared e-mail service: the operator's default recipient, subject and body where
            // the form left them empty, and the PDF shown in its folder when the settings ask it.
            QCoro::Task<void> sending = AlatiEmailService::sendFileByEmail(m_files.value(code), draft->value(QStringLiteral("subject")).toString(),
                                                                           draft->value(QStringLiteral("body")).toString(),
                                                                           draft->value(QStringLiteral("to")).toString());
            co_await std::move(sending);
            if (!*alive)
                co_return;
            ++prepared;
            m_status.insert(code, QStringLiteral("Poslat; PDF sačuvan"));
        } catch (const std::exception& e) {
            if (!*alive)
                co_return;
            ++failed;
            m_status.insert(code, QStringLiteral("Slanje neuspešno: ") + zuvErrorText(e).trimmed());
        }
        refresh();
    }
    // Cancelling leaves the loop by break and reaches this too, so the buttons come back in either
    // case.
    m_busy = false;
    setStatusLine(QStringLiteral("Poslato: %1; neuspešno: %2. Svi formirani PDF-ovi ostaju na disku.").arg(prepared).arg(failed));
    refresh();
}

// QDialog also sends the window's close button through reject(), so the guard covers that way out
// along with Escape and "Zatvori".
void FinIosArchiveDialog::reject()
{
    if (m_busy)
        return; // forming or sending: the dialog stays until it ends
    QDialog::reject();
}

void FinIosArchiveDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape goes through the guarded reject() above, so it does nothing while PDFs are being
    // formed or sent.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zuv
