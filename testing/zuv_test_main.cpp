// The one main of every test program: a QApplication on the offscreen platform, so that widget
// tests run real widgets without a display.
#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep tests away from the user's real settings, folders and credential store.
    qputenv("ZUV_CREDENTIAL_STORE", "file");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZUVWEB-test"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
