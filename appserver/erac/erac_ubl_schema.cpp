#include "appserver/erac/erac_ubl_schema.h"

#include "appserver/http/zuv_server_routes.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <mutex>

namespace zuv::appserver {

namespace {

// Where the schemas seem to lie for libxml2, so that their relative imports resolve among
// themselves; the loader below serves them from the resources and refuses every other address.
constexpr char kSchemaRoot[] = "file:///zuv-server/ubl-2.1/";
const QString kResourceRoot = QStringLiteral(":/zuv_server/ubl-2.1/");

// The bytes of every schema served, kept for the life of the process: libxml2 may read a buffer
// after the loader returned.
QHash<QByteArray, QByteArray>& servedSchemas()
{
    static QHash<QByteArray, QByteArray> served;
    return served;
}

xmlParserInputPtr loadCarriedSchema(const char* url, const char* /*publicId*/, xmlParserCtxtPtr context)
{
    const QByteArray address(url == nullptr ? "" : url);
    if (!address.startsWith(kSchemaRoot) || address.contains(".."))
        return nullptr; // libxml2 reports the failed load; the schema does not compile
    const QByteArray name = address.mid(qsizetype(sizeof(kSchemaRoot) - 1));
    QHash<QByteArray, QByteArray>& served = servedSchemas();
    if (!served.contains(name)) {
        QFile file(kResourceRoot + QString::fromUtf8(name));
        if (!file.open(QIODevice::ReadOnly))
            return nullptr; // as above: reported by libxml2 as a load that failed
        served.insert(name, file.readAll());
    }
    const QByteArray& bytes = served[name];
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateMem(bytes.constData(), int(bytes.size()), XML_CHAR_ENCODING_NONE);
    if (buffer == nullptr)
        return nullptr; // out of memory: reported by libxml2
    xmlParserInputPtr input = xmlNewIOInputStream(context, buffer, XML_CHAR_ENCODING_NONE);
    if (input == nullptr) {
        xmlFreeParserInputBuffer(buffer);
        return nullptr; // as above
    }
    // The address is the base its own imports are resolved against.
    input->filename = reinterpret_cast<const char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(url)));
    return input;
}

// The first error libxml2 reports, with its element.
struct FirstError
{
    bool seen = false;
    int code = 0;
    int line = 0;
    QString message;
    xmlNodePtr node = nullptr;
};

void keepFirst(void* data, xmlErrorPtr error)
{
    auto* first = static_cast<FirstError*>(data);
    if (first->seen || error == nullptr || error->level < XML_ERR_ERROR)
        return;
    first->seen = true;
    first->code = error->code;
    first->line = error->line;
    first->message = QString::fromUtf8(error->message == nullptr ? "" : error->message).trimmed();
    first->node = static_cast<xmlNodePtr>(error->node);
}

struct Compiled
{
    xmlSchemaPtr invoice = nullptr;
    xmlSchemaPtr creditNote = nullptr;
    QString problem;
};

xmlSchemaPtr compileOne(const char* maindoc, QString& problem)
{
    const QByteArray address = QByteArray(kSchemaRoot) + "maindoc/" + maindoc;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(address.constData());
    if (parser == nullptr) {
        problem = QStringLiteral("nema memorije za šemu ") + QLatin1String(maindoc);
        return nullptr;
    }
    FirstError first;
    xmlSchemaSetParserStructuredErrors(parser, keepFirst, &first);
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (schema == nullptr)
        problem = QStringLiteral("%1: %2").arg(QLatin1String(maindoc), first.message);
    return schema;
}

const Compiled& compiled()
{
    static Compiled schemas;
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // The loader stands only while the schemas compile; instances are read from memory.
        const xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(loadCarriedSchema);
        schemas.invoice = compileOne("UBL-Invoice-2.1.xsd", schemas.problem);
        schemas.creditNote = compileOne("UBL-CreditNote-2.1.xsd", schemas.problem);
        xmlSetExternalEntityLoader(previous);
    });
    return schemas;
}

bool isUblNamespace(const QString& uri)
{
    return uri.startsWith(QLatin1String("urn:oasis:names:specification:ubl:schema:xsd:"));
}

// An element as the message names it: its name as written, its path of local names below the
// root, and its namespace when that is none of UBL's.
QString elementOf(const xmlNodePtr node)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE)
        return {};
    QStringList path;
    for (xmlNodePtr n = node; n != nullptr && n->type == XML_ELEMENT_NODE && n->parent != nullptr
         && n->parent->type == XML_ELEMENT_NODE;
         n = n->parent)
        path.prepend(QString::fromUtf8(reinterpret_cast<const char*>(n->name)));
    const QString prefix = node->ns != nullptr && node->ns->prefix != nullptr
        ? QString::fromUtf8(reinterpret_cast<const char*>(node->ns->prefix)) + u':'
        : QString();
    QString named = prefix + QString::fromUtf8(reinterpret_cast<const char*>(node->name));
    if (path.size() > 1)
        named += QStringLiteral(" (%1)").arg(path.join(u'/'));
    const QString uri = node->ns != nullptr && node->ns->href != nullptr
        ? QString::fromUtf8(reinterpret_cast<const char*>(node->ns->href))
        : QString();
    if (!isUblNamespace(uri))
        named += uri.isEmpty() ? QStringLiteral(" bez prostora imena") : QStringLiteral(" iz prostora imena „%1”").arg(uri.left(80));
    return named;
}

// libxml2's own words with UBL's namespaces written as the prefixes the documents use, so that
// the list of what was expected stays readable.
QString detailOf(QString message)
{
    static const QRegularExpression ubl(QStringLiteral("\\{urn:oasis:names:specification:ubl:schema:xsd:([A-Za-z]+)-2\\}"));
    static const QHash<QString, QString> prefixes{{QStringLiteral("CommonBasicComponents"), QStringLiteral("cbc:")},
        {QStringLiteral("CommonAggregateComponents"), QStringLiteral("cac:")},
        {QStringLiteral("CommonExtensionComponents"), QStringLiteral("ext:")}};
    QString readable;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = ubl.globalMatch(message); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        readable += message.mid(at, m.capturedStart() - at) + prefixes.value(m.captured(1));
        at = m.capturedEnd();
    }
    readable += message.mid(at);
    return readable.size() > 300 ? readable.left(299) + u'…' : readable;
}

// What is wrong, by the kind of the error.
QString whatOf(int code)
{
    switch (code) {
    case XML_SCHEMAV_ELEMENT_CONTENT:
        return QStringLiteral("nije dozvoljen na tom mestu ili mu nedostaje obavezan element");
    case XML_SCHEMAV_CVC_ELT_1:
        return QStringLiteral("nije element UBL 2.1 šeme");
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_1:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_2:
        return QStringLiteral("ima atribut koji šema ne dozvoljava");
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_4:
        return QStringLiteral("nema obavezan atribut");
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_1:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_3:
        return QStringLiteral("ne sme imati tekst");
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_2:
        return QStringLiteral("ne sme imati podelemente");
    default:
        if (code >= XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1 && code <= XML_SCHEMAV_CVC_ENUMERATION_VALID)
            return QStringLiteral("nema vrednost tipa koji šema traži");
        return QStringLiteral("ne odgovara šemi");
    }
}

} // namespace

std::optional<QString> eracUblSchemaProblem(const QByteArray& xml)
{
    const Compiled& schemas = compiled();
    if (schemas.invoice == nullptr || schemas.creditNote == nullptr)
        throw HttpError(500, QStringLiteral("UBL 2.1 šema servera nije učitana: ") + schemas.problem);
    FirstError first;
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr)
        throw HttpError(500, QStringLiteral("Nema memorije za proveru XML-a po UBL 2.1 šemi."));
    xmlSetStructuredErrorFunc(&first, keepFirst);
    // Large texts stand for embedded attachments; the bytes carry no DTD or entity (load refused them).
    xmlDocPtr doc = xmlCtxtReadMemory(parser, xml.constData(), int(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_HUGE);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(parser);
    if (doc == nullptr)
        return QStringLiteral("XML nije ispravan (red %1)").arg(first.line);
    const xmlNodePtr root = xmlDocGetRootElement(doc);
    const bool credit = root != nullptr && xmlStrEqual(root->name, reinterpret_cast<const xmlChar*>("CreditNote"));
    xmlSchemaValidCtxtPtr validation = xmlSchemaNewValidCtxt(credit ? schemas.creditNote : schemas.invoice);
    if (validation == nullptr) {
        xmlFreeDoc(doc);
        throw HttpError(500, QStringLiteral("Nema memorije za proveru XML-a po UBL 2.1 šemi."));
    }
    xmlSchemaSetValidStructuredErrors(validation, keepFirst, &first);
    const int result = xmlSchemaValidateDoc(validation, doc);
    std::optional<QString> problem;
    if (result != 0) {
        const QString element = elementOf(first.node);
        problem = QStringLiteral("XML ne odgovara UBL 2.1 šemi: %1 %2 (red %3). Detalj: %4")
                      .arg(element.isEmpty() ? QStringLiteral("dokument") : QStringLiteral("element ") + element,
                          whatOf(first.code), QString::number(first.line), detailOf(first.message));
    }
    xmlSchemaFreeValidCtxt(validation);
    xmlFreeDoc(doc);
    return problem;
}

} // namespace zuv::appserver
