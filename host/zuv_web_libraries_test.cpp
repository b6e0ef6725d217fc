// What the dynamic loader maps before zuv_web's first window: none of the libraries the program
// opens on their first use (a server call, a barcode, a signature, a ZIP, a PDF, a QR code, the
// login's requests, a database, a print, an SVG picture), none the program has built in or no
// longer needs, and none of what only they pull in.

#include "testing/zuv_test_support.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace {

// Each as the start of its file name, as readelf and ldd print it.
constexpr const char* kOpenedOnFirstUse[] = {
    "libcurl.so", "libzint.so", "libsodium.so", "libzip.so", "libbz2.so", "libcrypto.so",
    // the PDF engine's module
    "libzuv_pdf_engine.so", "libjbig2dec.so", "libmujs.so", "libgumbo.so", "libjpeg.so",
    // the QR reading's module
    "libzuv_qr_decode.so", "libZXing.so",
    // the PDF viewer's module
    "libzuv_pdf_render.so", "libQt6Pdf.so", "libopenjp2.so",
    // the child windows' loopback server's module
    "libzuv_http_server.so", "libQt6HttpServer.so", "libQt6WebSockets.so",
    // the module of the login's and the asset store's requests, with Kerberos and the proxy library
    "libzuv_net.so", "libQt6Network.so", "libQCoro6Network.so", "libproxy.so", "libgssapi_krb5.so", "libkrb5.so",
    // built into the code that reads and writes XML
    "libpugixml.so",
    // the price list's parallel formatting runs on Qt Core's pool
    "libQt6Concurrent.so",
    // the first windows' logo is drawn at build time; at another width it is read through Qt's SVG
    // image plug-in, loaded with the first such logo drawn
    "libQt6Svg.so",
    // opened with the first database
    "libsqlite3.so",
    // GObject, with the first object of GMime or libsecret, and libffi, which only it pulls in
    "libgobject-2.0.so", "libffi.so",
    // the printers and the print dialog's module
    "libzuv_print.so", "libQt6PrintSupport.so",
};

QByteArray loadedLibraries(const QString& program)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0)
        return {};
    return ldd.readAllStandardOutput();
}

} // namespace

TEST(ZuvWebLibraries, NeitherTheProgramNorItsLibraryNeedWhatOpensOnFirstUse)
{
    const QString build = zuv::test::buildDir();
    const QString program = build + QStringLiteral("/host/zuv_web");
    for (const QString& file : {program, build + QStringLiteral("/libzuv_app.so")}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray needed = zuv::test::elfDynamicSection(file);
        ASSERT_TRUE(needed.contains("(NEEDED)")) << needed.constData();
        for (const char* library : kOpenedOnFirstUse)
            EXPECT_FALSE(needed.contains(QByteArray("[") + library)) << library;
    }
    // What those libraries alone would pull in is not loaded through another either.
    const QByteArray loaded = loadedLibraries(program);
    ASSERT_TRUE(loaded.contains("libzuv_app.so")) << loaded.constData();
    for (const char* library : kOpenedOnFirstUse)
        EXPECT_FALSE(loaded.contains(QByteArray("\t") + library)) << library;
}
