// Draws the product logo from its SVG at the widths the first windows show it and writes them as a
// C++ unit defining productLogoPicture (ui/desktop/zuv_product_logo_svg.h), so that a start shows
// the logo without Qt Svg, its image plug-in or the fonts of its text:
//   zuv_logo_pictures SVG OUTPUT.cpp WIDTH...
// It runs on the offscreen platform, with the fonts the program itself would draw the text in.

#include "ui/desktop/zuv_product_logo_svg.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "Upotreba: %s SVG IZLAZ.cpp SIRINA...\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication app(argc, argv);
    const QString svg = QFile::decodeName(argv[1]);
    QByteArray pictures;
    QByteArray table;
    for (int i = 3; i < argc; ++i) {
        const int width = QByteArray(argv[i]).toInt();
        const QImage logo = zuv::readProductLogoSvg(svg, width);
        if (logo.isNull() || logo.width() != width) {
            std::fprintf(stderr, "%s: the logo could not be drawn %s pixels wide\n", argv[1], argv[i]);
            return 1;
        }
        const QByteArray name = "kLogo" + QByteArray::number(width);
        pictures += "const std::uint32_t " + name + "[] = {";
        for (int y = 0; y < logo.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(logo.constScanLine(y));
            for (int x = 0; x < logo.width(); ++x)
                pictures += (x % 8 == 0 ? "\n    0x" : " 0x") + QByteArray::number(line[x], 16).rightJustified(8, '0') + "u,";
        }
        pictures += "\n};\n";
        table += "    {" + QByteArray::number(width) + ", " + QByteArray::number(logo.height()) + ", " + name + "},\n";
    }
    QSaveFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    out.write("// Written by zuv_logo_pictures from the product logo's SVG; not to be edited.\n"
              "#include \"ui/desktop/zuv_product_logo_svg.h\"\n\n#include <cstdint>\n\nnamespace zuv {\n\nnamespace {\n\n");
    out.write(pictures);
    out.write("\nstruct Picture\n{\n    int width;\n    int height;\n    const std::uint32_t* pixels;\n};\n\n"
              "const Picture kPictures[] = {\n");
    out.write(table);
    out.write("};\n\n} // namespace\n\nQImage productLogoPicture(int width)\n{\n"
              "    for (const Picture& picture : kPictures) {\n"
              "        if (picture.width == width)\n"
              "            return QImage(reinterpret_cast<const uchar*>(picture.pixels), picture.width, picture.height,\n"
              "                          picture.width * 4, QImage::Format_ARGB32_Premultiplied);\n"
              "    }\n    return {};\n}\n\n} // namespace zuv\n");
    if (!out.commit()) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
