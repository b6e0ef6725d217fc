#pragma once

// The report-job protocol: the JSON dialogue in which a client asks for a report menu, starts a
// report as a job, follows its status, answers its questions one at a time, signals it and fetches
// the PDF. The in-process report host and zuv_server's report service both speak it through these
// types, so the report screens see one form whichever side answers.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace zuv {

namespace report {

// Addresses (appended to the work-server URL with its trailing slashes removed).
inline const QString kOrderMenu = QStringLiteral("/rob/reports/order-menu");
inline const QString kDocumentMenu = QStringLiteral("/rob/reports/document-menu");
inline const QString kFinanceMenu = QStringLiteral("/fin/nalozi/reports/menu");
inline const QString kOrderJobs = QStringLiteral("/rob/reports/order-jobs");
inline const QString kDocumentJobs = QStringLiteral("/rob/reports/document-jobs");
inline const QString kFinanceJobs = QStringLiteral("/fin/nalozi/reports/jobs");
inline const QString kEditorRun = QStringLiteral("/rob/reports/editor/run");
// Status, PDF and signal always use this prefix, whichever address started the job.
inline const QString kJobPrefix = QStringLiteral("/rob/reports/document-jobs/");

// Job states.
inline const QString kRunning = QStringLiteral("running");
inline const QString kQuestion = QStringLiteral("question");
inline const QString kDone = QStringLiteral("done");
inline const QString kError = QStringLiteral("error");
inline const QString kCancelled = QStringLiteral("cancelled");

// Signal actions.
inline const QString kAnswer = QStringLiteral("answer");
inline const QString kPause = QStringLiteral("pause");
inline const QString kBreak = QStringLiteral("break");
inline const QString kEscape = QStringLiteral("escape");
inline const QString kCancel = QStringLiteral("cancel");

// The question kinds a job asks.
namespace kind {
inline const QString kParameters = QStringLiteral("parameters");
inline const QString kVmenu = QStringLiteral("vmenu");
inline const QString kChoiceOptions = QStringLiteral("choice_options");
inline const QString kChoice = QStringLiteral("choice");
inline const QString kInfo = QStringLiteral("info");
inline const QString kKeyboard = QStringLiteral("keyboard");
inline const QString kBrowse = QStringLiteral("browse");
inline const QString kBreak = QStringLiteral("break");
inline const QString kDebugCommand = QStringLiteral("debug_command");
inline const QString kDebug = QStringLiteral("debug");
inline const QString kCmdDialog = QStringLiteral("cmd_dialog");
inline const QString kChoiceFile = QStringLiteral("choicefile");
inline const QString kPdfPreview = QStringLiteral("pdf_preview");
inline const QString kAttachmentEditor = QStringLiteral("attachment_editor");
inline const QString kEracReady = QStringLiteral("erac_ready");
inline const QString kEracPrepared = QStringLiteral("erac_prepared");
} // namespace kind

// The question kinds in the order the protocol lists them.
inline const QStringList kQuestionKinds = {
    kind::kParameters, kind::kVmenu,     kind::kChoiceOptions, kind::kChoice,     kind::kInfo,
    kind::kKeyboard,   kind::kBrowse,    kind::kBreak,         kind::kDebugCommand, kind::kDebug,
    kind::kCmdDialog,  kind::kChoiceFile, kind::kPdfPreview,   kind::kAttachmentEditor, kind::kEracReady,
    kind::kEracPrepared};

// Refusal texts.
inline const QString kJobNotFound = QStringLiteral("Lokalna obrada nije pronađena");
inline const QString kPdfNotReady = QStringLiteral("PDF još nije spreman");
inline const QString kUnknownAction = QStringLiteral("Nepoznata akcija");
inline const QString kQuestionGone = QStringLiteral("Pitanje više nije aktivno");
inline const QString kNoReportChosen = QStringLiteral("Nije izabran izveštaj");
inline const QString kTooDeep = QStringLiteral("Previše ugnježdenih menija");
inline const QString kBadChoices = QStringLiteral("Neispravan izbor menija");

inline const QByteArray kJsonType = "application/json; charset=utf-8";
inline const QByteArray kPdfType = "application/pdf";

// How long a job stays readable after its run ended, and how long a job nobody asks about any more
// may wait before it is cancelled and dropped.
constexpr int kRetentionSeconds = 1800;
// Menu levels a `choices` chain may name.
constexpr int kMaxMenuDepth = 16;

} // namespace report

// One reply of either side: a status, its content type and the body.
struct ZuvReportReply
{
    int status = 200;
    QByteArray contentType = report::kJsonType;
    QByteArray body;

    static ZuvReportReply json(const QJsonObject& object, int status = 200);
    // A refusal: the status and {"detail": text}.
    static ZuvReportReply refusal(int status, const QString& detail);
    static ZuvReportReply pdf(const QByteArray& bytes);
    // The body as a JSON object (empty for anything else).
    QJsonObject object() const;
    QString detail() const { return object().value(QStringLiteral("detail")).toString(); }
};

// Who started a job: a status, PDF or signal counts only from the same caller and scope.
struct ZuvReportOwner
{
    QString authorization;
    QString firmId;
    QString posGod;
    bool operator==(const ZuvReportOwner&) const = default;
};

// The status object of a job.
struct ZuvReportStatus
{
    QString state = report::kRunning;
    QString error;
    std::optional<QVariantMap> question;
    std::optional<QVariantMap> progress;
    bool hasPdf = false;

    QJsonObject toJson() const;
    // The compact JSON text of toJson, written straight from the values (a CMD dialog question
    // may carry a table of many thousand rows).
    QByteArray toJsonBytes() const;
    static ZuvReportStatus fromJson(const QJsonObject& object);
};

// A signal as it arrives: the query's `action`, `question_id` and `answer`, and the body when the
// client sent a payload.
struct ZuvReportSignal
{
    QString action;
    QString questionId;
    QString answer;
    std::optional<QByteArray> body;

    // The answer the run receives: the decoded payload, else the truth of `answer` == "true".
    QVariant value() const;
};

// A value of a question or progress object as compact JSON text, appended to out.
void zuvAppendJson(QByteArray& out, const QVariant& value);

// The id of a new job of the in-process host: "local-<microseconds>-<sequence>".
QString zuvLocalJobId();
bool zuvIsLocalJobId(const QString& id);

// The `choices` query: the menu entry id at each level, outermost first; "[]" or nothing for the
// top menu. ZuvError for anything but a list of whole numbers, or a chain deeper than 16.
QList<qint64> zuvReportChoices(const QString& text);
QList<qint64> zuvReportChoices(const QJsonValue& list);

} // namespace zuv
