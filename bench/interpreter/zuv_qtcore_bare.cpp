// A program that links only QtCore and makes its application object: the start the workload
// runner's is measured against (zuv_interpreter_bench, BM_StartBesideQtCore).

#include <QCoreApplication>

int main(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    return 0;
}
