/*
 * Runs outside programs to completion and hands back their exit code and both output streams. A
 * failed start, a timeout and a crash all come back as exit code -1 instead of an exception, the
 * first two with a reason in err. The Python runner goes through the general one; the other two
 * helpers write a file and turn a thrown format error into its text.
 */
#include "testing/bank/bank_tools.h"

#include "bank/readers/bank_document.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace zuv::test {

bool writeBankFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // WriteOnly empties an existing file first. A short write differs from bytes.size(), and the
    // flush makes an error in the buffered part show here and not go unseen in the destructor.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

BankToolRun runBankTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    // One thread, as the program itself starts the text reader: OpenMP's many threads spin against
    // each other on a loaded machine until a call passes its time.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A limit already set in the caller's environment wins.
    if (!environment.contains(QStringLiteral("OMP_THREAD_LIMIT")))
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    BankToolRun run;
    if (!process.waitForStarted(10'000)) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    process.write(input);
    // Gives the program end of file; one that reads its input to the end would otherwise wait
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000)) {
        process.kill();
        // kill() returns at once, so this waits for the process to be gone before QProcess is
        // destroyed.
        process.waitForFinished();
        run.err = "timed out";
        return run;
    }
    // The exit code has a meaning after a normal exit alone, so a crash is mapped to -1.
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
