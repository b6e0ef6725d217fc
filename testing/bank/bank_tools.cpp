#include "testing/bank/bank_tools.h"

#include "bank/readers/bank_document.h"

#include <QFile>
#include <QProcess>

namespace zuv::test {

bool writeBankFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

BankToolRun runBankTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    BankToolRun run;
    if (!process.waitForStarted(10'000)) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
        run.err = "timed out";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString bankFormatError(const std::function<void()>& call)
{
    try {
        call();
    } catch (const BankFormatError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

BankToolRun runBankPython(const QString& script, const QStringList& arguments, const QByteArray& input)
{
    return runBankTool(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments, input);
}

} // namespace zuv::test
