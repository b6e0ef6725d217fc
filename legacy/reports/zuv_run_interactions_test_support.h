#pragma once

// A run with its job channel and run interactions for the tests: the questions are answered on the
// asking thread as soon as they are published, by the scripted answers in order.

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"
#include "legacy/reports/zuv_run_interactions.h"

#include <QTemporaryDir>
#include <ostream>

QT_BEGIN_NAMESPACE
// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace zuv::test {

class InteractionsTest : public ::testing::Test
{
protected:
    using Answer = std::function<QVariant(const QVariantMap& question)>;

    explicit InteractionsTest(std::optional<QVariantMap> debug = std::nullopt)
    {
        engine = std::make_unique<ZuvLocalEngine>([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(),
                                                  createZuvReportPdf(), sources, std::vector<std::pair<QString, ZuvValue>>{});
        control.onQuestion = [this](const QVariantMap& question) {
            asked.push_back(question);
            QVariant value;
            if (!answers.empty()) {
                Answer next = answers.front();
                answers.pop_front();
                value = next(question);
            }
            control.answer(question.value(QStringLiteral("id")).toString(), value);
        };
        interactions = std::make_unique<ZuvInteractions>(*engine, control, std::move(debug));
    }

    ZuvRuntime& rt() { return engine->runtime(); }
    void answer(const QVariant& value)
    {
        answers.push_back([value](const QVariantMap&) { return value; });
    }
    void answer(Answer a) { answers.push_back(std::move(a)); }

    // Runs program text as the file name; the result's display text, or "ERR:" and the message.
    QString run(const QString& text, const QString& name = QStringLiteral("TEST.CMD"))
    {
        sources.add(name, text);
        try {
            return QStringLiteral("OK:") + zuvDisplayText(rt().run(name));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    }
    ZuvValue eval(const QString& text) { return rt().expression(text); }
    QString error(const QString& text)
    {
        try {
            eval(text);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
    QVariantMap last() const { return asked.empty() ? QVariantMap() : asked.back(); }

    QTemporaryDir dir;
    MapSources sources;
    std::unique_ptr<ZuvLocalEngine> engine;
    ZuvLocalControl control;
    std::deque<Answer> answers;
    std::vector<QVariantMap> asked;
    std::unique_ptr<ZuvInteractions> interactions;
};

} // namespace zuv::test
