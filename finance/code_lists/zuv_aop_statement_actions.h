#pragma once

// The AOP actions over the stored values of the forms: the control of a form as its PDF, and the
// state XML of every form written into a folder the user chose, each replaced file kept as a
// backup after the user agreed to replace it.

#include "finance/code_lists/zuv_financial_api.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zuv {

// "Kontrola obrazaca" of one form: the PDF of its checked rules (AppError with the control's own
// text when the mapping or the control file cannot be read).
QCoro::Task<QByteArray> checkZuvAopForm(ZuvFinancialApi api, QString form, QString formName);

// The question asked before files are replaced, and the confirmation's title.
QString aopXmlReplaceQuestion(int count);
inline constexpr char kAopXmlReplaceTitle[] = "Postojeći XML fajlovi";

// Writes the XML of every form for the year into the folder. `confirmReplace` gets the number of
// files that exist already and says whether to go on; nothing is written when it says no. Returns
// the names written, none when the user declined.
QCoro::Task<std::optional<QStringList>> exportZuvAopXml(ZuvFinancialApi api, QString year, QString folder,
                                                       std::function<bool(int existing)> confirmReplace);
// The same over the snapshot of the form the user stands on, asking through an awaited question.
QCoro::Task<std::optional<QStringList>> exportZuvAopXml(ZuvFinancialApi api, QString form, QString year, QString folder,
                                                       std::function<QCoro::Task<bool>(int existing)> confirmReplace);

} // namespace zuv
