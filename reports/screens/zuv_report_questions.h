#pragma once

#include "reports/host/zuv_report_protocol.h"

#include <QString>

// The question kinds of a report job and the keys of their fields and answers, as the job's status
// and signal carry them. The dialogs of a run read and answer questions only through these names.
namespace zuv::report_question {

// Kinds: the protocol's own names.
inline const QString& kParameters = report::kind::kParameters;
inline const QString& kVmenu = report::kind::kVmenu;
inline const QString& kChoiceOptions = report::kind::kChoiceOptions;
inline const QString& kChoice = report::kind::kChoice;
inline const QString& kInfo = report::kind::kInfo;
inline const QString& kKeyboard = report::kind::kKeyboard;
inline const QString& kBrowse = report::kind::kBrowse;
inline const QString& kBreak = report::kind::kBreak;
inline const QString& kDebugCommand = report::kind::kDebugCommand;
inline const QString& kDebug = report::kind::kDebug;
inline const QString& kCmdDialog = report::kind::kCmdDialog;
inline const QString& kChoiceFile = report::kind::kChoiceFile;
inline const QString& kPdfPreview = report::kind::kPdfPreview;
inline const QString& kAttachmentEditor = report::kind::kAttachmentEditor;
inline const QString& kEracReady = report::kind::kEracReady;
inline const QString& kEracPrepared = report::kind::kEracPrepared;

// Common keys of a question.
inline const QString kId = QStringLiteral("id");
inline const QString kKind = QStringLiteral("kind");

// Question fields.
inline const QString kTitle = QStringLiteral("title");
inline const QString kItems = QStringLiteral("items");
inline const QString kInitial = QStringLiteral("initial");
inline const QString kVisibleRows = QStringLiteral("visible_rows");
inline const QString kAllowEscape = QStringLiteral("allow_escape");
inline const QString kMessage = QStringLiteral("message");
inline const QString kDefault = QStringLiteral("default");
inline const QString kFile = QStringLiteral("file");
inline const QString kLine = QStringLiteral("line");
inline const QString kValues = QStringLiteral("values");
inline const QString kBreakpoint = QStringLiteral("breakpoint");
inline const QString kFields = QStringLiteral("fields");
inline const QString kErrors = QStringLiteral("errors");
inline const QString kWindow = QStringLiteral("window");
inline const QString kControls = QStringLiteral("controls");
inline const QString kFilters = QStringLiteral("filters");
inline const QString kDocument = QStringLiteral("document");
inline const QString kFilename = QStringLiteral("filename");
inline const QString kRecipient = QStringLiteral("recipient");
inline const QString kService = QStringLiteral("service");
inline const QString kFocusXml = QStringLiteral("focus_xml");
inline const QString kXml = QStringLiteral("xml");

// Answer keys.
inline const QString kSelected = QStringLiteral("selected");
inline const QString kCancel = QStringLiteral("cancel");
inline const QString kAction = QStringLiteral("action");
inline const QString kConfirmed = QStringLiteral("confirmed");
inline const QString kEvent = QStringLiteral("event");
inline const QString kHandled = QStringLiteral("handled");
inline const QString kQuestionId = QStringLiteral("question_id");
inline const QString kShift = QStringLiteral("shift");
inline const QString kCtrl = QStringLiteral("ctrl");
inline const QString kAlt = QStringLiteral("alt");

// Status keys.
inline const QString kState = QStringLiteral("state");
inline const QString kQuestion = QStringLiteral("question");
inline const QString kProgress = QStringLiteral("progress");
inline const QString kError = QStringLiteral("error");

// Progress keys.
inline const QString kVisible = QStringLiteral("visible");
inline const QString kLines = QStringLiteral("lines");
inline const QString kColumns = QStringLiteral("columns");
inline const QString kHandle = QStringLiteral("handle");

// Parameter field descriptor keys.
inline const QString kName = QStringLiteral("name");
inline const QString kLabel = QStringLiteral("label");
inline const QString kType = QStringLiteral("type");
inline const QString kRequired = QStringLiteral("required");
inline const QString kValue = QStringLiteral("value");
inline const QString kWidth = QStringLiteral("width");
inline const QString kReadonly = QStringLiteral("readonly");
inline const QString kUppercase = QStringLiteral("uppercase");
inline const QString kValidation = QStringLiteral("validation");
inline const QString kPicture = QStringLiteral("picture");
inline const QString kLookup = QStringLiteral("lookup");
inline const QString kDependsOn = QStringLiteral("depends_on");
inline const QString kRangeFrom = QStringLiteral("range_from");
inline const QString kFillRange = QStringLiteral("fill_range");
inline const QString kGroupFrom = QStringLiteral("group_from");
inline const QString kAccountFrom = QStringLiteral("account_from");
inline const QString kNumericFallback = QStringLiteral("numeric_fallback");
inline const QString kUnofficialOnly = QStringLiteral("unofficial_only");
inline const QString kChoices = QStringLiteral("choices");

} // namespace zuv::report_question
