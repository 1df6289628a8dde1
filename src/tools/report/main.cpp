// tallyon-report: prepares a report template with the result of a statement
// (or a data packet file) and writes a PDF or one PNG per page.
#include "clientdataset.h"
#include "dataerror.h"
#include "datapacket.h"
#include "datalocation.h"
#include "dataservice.h"
#include "functionlibrary.h"
#include "functionregistry.h"
#include "reporterror.h"
#include "reportpainter.h"
#include "reportrenderer.h"
#include "templatefile.h"
#include "templateio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <iostream>

using namespace tallyon;
using namespace tallyon::report;

namespace {

// Prints the usage text to stderr only. The caller picks the exit status: 0 after -h or --help,
// and 2 after a wrong or missing argument.
void usage()
{
    std::fprintf(stderr,
                 "usage: tallyon-report TEMPLATE (--sql STATEMENT [--db FILE] | --packet FILE)\n"
                 "                      [--var NAME=VALUE]... (-o OUT.pdf | --png DIR) [--dpi N] [--now DATETIME]\n"
                 "                      [--max-pages N]\n"
                 "       tallyon-report --restore-template NAME [--template-dir DIR]\n"
                 "  TEMPLATE          a .frf template (a bare name is also looked up in the program's template/)\n"
                 "  --sql STATEMENT   the data: a statement run through the data service\n"
                 "  --db FILE         the database for --sql (default: the program folder's)\n"
                 "  --packet FILE     the data: an encoded data packet\n"
                 "  --var NAME=VALUE  a report variable; VALUE is an expression ('text' in quotes)\n"
                 "  -o OUT.pdf        write a PDF\n"
                 "  --png DIR         write DIR/page-001.png ... (--dpi, default 150)\n"
                 "  --now DATETIME    the time NOW/DATE/TIME give ('yyyy-MM-dd HH:mm:ss')\n"
                 "  --max-pages N     stop with an error after N pages (default 5000; up to 1000000)\n"
                 "  --restore-template NAME  put the shipped copy of template NAME back in the template\n"
                 "                    folder; the file there is kept aside under a new name\n"
                 "  --template-dir DIR the template folder (default: the program's template/)\n");
}

// Declared ahead of its definition because programLocation, just below, has to end the run through
// it.
[[noreturn]] void fail(const QString &message);

/// The folders the program itself would use (docs/shell.md), made ready at
/// the first call; ends the run with the reason when they cannot be used.
const tallyon::location::Location &programLocation()
{
    // The lambda runs once, at the first call, and the result is kept in a function-local static;
    // later calls return that same Location without locating or preparing again. When prepare
    // reports a problem, fail exits inside the lambda, so a caller never receives folders that
    // could not be made ready.
    static const tallyon::location::Location where = [] {
        std::error_code ec;
        // When /proc/self/exe cannot be read, ec is set and locate is given the relative name
        // "./tallyon-report" instead of the real executable path.
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        tallyon::location::Location w = tallyon::location::locate(ec ? std::string("./tallyon-report") : self.string(),
                                                                  tallyon::location::baseDirsFromEnvironment());
        if (const std::string problem = tallyon::location::prepare(w); !problem.empty())
            fail(QString::fromStdString(problem));
        return w;
    }();
    return where;
}

// Every error of the run ends here, with the "tallyon-report: " prefix on stderr and status 1. A
// usage mistake returns 2 from main instead, so a script can tell the two apart. Because std::exit
// does not unwind, a call made inside main's try block is never caught by its catch clauses.
[[noreturn]] void fail(const QString &message)
{
    std::cerr << "tallyon-report: " << message.toStdString() << '\n';
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts need a platform; none is needed on screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before any font, template or painting work, which needs a platform. argc is taken by
    // reference and must outlive app; here it does, since both live in main.
    QGuiApplication app(argc, argv);
    // Set after the application object, because its construction takes the environment's locale,
    // which could make number formatting use a comma.
    std::setlocale(LC_NUMERIC, "C"); // numbers with "." whatever the environment's language
    // The templates may call the report function library, as in the driver.
    const FunctionRegistry functions = standardFunctionRegistry();
    const QStringList args = app.arguments();

    QString templatePath, sql, db, packetPath, pdfPath, pngDir, nowText, restoreName, templateDir;
    double dpi = 150;
    RenderOptions options;
    options.registry = &functions;
    VariableList vars;
    // Index 0 is the program itself. Options and the template name may come in any order.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the option's argument and moves i past it, so the loop does not read that argument
        // again. An option at the end with no argument prints the usage and exits with 2.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                usage();
                std::exit(2);
            }
            return args[++i];
        };
        if (a == QLatin1String("--sql")) {
            sql = value();
        } else if (a == QLatin1String("--db")) {
            db = value();
        } else if (a == QLatin1String("--packet")) {
            packetPath = value();
        } else if (a == QLatin1String("--var")) {
            const QString v = value();
            const auto eq = v.indexOf(QLatin1Char('='));
            // eq <= 0 refuses a text without '=' (indexOf gives -1) and also an empty name: "=5"
            // gives 0. "total=12" gives name "total" and value "12". "note=" is accepted with an
            // empty value. Only the first '=' splits, so "a=b=c" gives the value "b=c".
            if (eq <= 0)
                fail(QStringLiteral("--var wants NAME=VALUE, got \"%1\"").arg(v));
            vars.emplace_back(v.left(eq), v.mid(eq + 1));
        } else if (a == QLatin1String("-o")) {
            pdfPath = value();
        } else if (a == QLatin1String("--png")) {
            pngDir = value();
        } else if (a == QLatin1String("--dpi")) {
            bool ok = false;
            dpi = value().toDouble(&ok);
            // The range is checked only after a successful parse. "150" passes. "abc" and "5" end
            // the run.
            if (!ok || dpi < 10 || dpi > 2400)
                fail(QStringLiteral("--dpi wants a number from 10 to 2400"));
        } else if (a == QLatin1String("--now")) {
            nowText = value();
        } else if (a == QLatin1String("--max-pages")) {
            bool ok = false;
            options.maxPages = value().toInt(&ok);
            // A value that does not parse, or falls outside 1 to 1000000, ends the run. The value
            // is stored in options before the check, but the run stops anyway.
            if (!ok || options.maxPages < 1 || options.maxPages > 1000000)
                fail(QStringLiteral("--max-pages wants a whole number from 1 to 1000000"));
        } else if (a == QLatin1String("--restore-template")) {
            restoreName = value();
        } else if (a == QLatin1String("--template-dir")) {
            templateDir = value();
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            usage();
            return 0;
        } else if (templatePath.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            templatePath = a;
        } else {
            usage();
            return 2;
        }
    }
    // Restore is handled before the template, data and output checks, so it needs none of them.
    // Other options given with it are parsed and then ignored.
    if (!restoreName.isEmpty()) {
        // A bare file name of the shipped set; a path would reach elsewhere.
        if (restoreName.contains(QLatin1Char('/')) || restoreName.startsWith(QLatin1Char('.')))
            fail(QStringLiteral("--restore-template wants the name of a template (小票.frf), not a path"));
        // The shop's templates and the read-only shipped set, where the program has them.
        const QDir folder(templateDir.isEmpty() ? QString::fromStdString(programLocation().templateDir()) : templateDir);
        const QString shipped = QDir(QString::fromStdString(programLocation().shippedDir))
                                    .filePath(QStringLiteral("shipped-template/") + restoreName);
        try {
            // The returned path is where the existing file was kept aside; it is printed only when
            // it is non-empty.
            const QString aside = restoreTemplateFile(shipped, folder.filePath(restoreName));
            std::cout << "restored " << folder.filePath(restoreName).toStdString() << '\n';
            if (!aside.isEmpty())
                std::cout << "kept aside: " << aside.toStdString() << '\n';
        } catch (const ReportError &e) {
            fail(e.message());
        }
        return 0;
    }
    // Each equality of isEmpty is true when both options are given or neither is. This demands
    // exactly one data source (--sql or --packet) and exactly one output (-o or --png).
    if (templatePath.isEmpty() || (sql.isEmpty() == packetPath.isEmpty()) || (pdfPath.isEmpty() == pngDir.isEmpty())) {
        usage();
        return 2;
    }
    // Only a bare name that is not found as given is looked for in the program's template folder.
    // If it is missing there too, the path stays unchanged and readTemplateFile reports the error.
    if (!QFileInfo::exists(templatePath) && !templatePath.contains(QLatin1Char('/'))) {
        const QString shipped = QString::fromStdString(programLocation().templateDir()) + QLatin1Char('/') + templatePath;
        if (QFileInfo::exists(shipped))
            templatePath = shipped;
    }

    if (!nowText.isEmpty()) {
        // The exact format is required. "2024-1-5 9:00:00" does not match it, gives an invalid
        // QDateTime and ends the run.
        options.now = QDateTime::fromString(nowText, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!options.now.isValid())
            fail(QStringLiteral("--now wants 'yyyy-MM-dd HH:mm:ss'"));
    }

    try {
        const ReportTemplate tpl = readTemplateFile(templatePath);
        DataPacket packet;
        if (!packetPath.isEmpty()) {
            QFile f(packetPath);
            if (!f.open(QIODevice::ReadOnly))
                fail(QStringLiteral("cannot read %1: %2").arg(packetPath, f.errorString()));
            const QByteArray bytes = f.readAll();
            // The packet is decoded from the whole file in memory; a read error after open is not
            // checked separately from decoding.
            packet = decodePacket(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } else {
            DataServiceFactory factory(programLocation().dataDir);
            // With no --db, the database is the one in the program's data folder; --db overrides
            // it.
            DataService service(db.isEmpty() ? factory.databasePath() : db.toStdString());
            packet = service.query(sql.toStdString());
        }
        ClientDataSet data;
        data.loadPacket(packet);
        packet = DataPacket{}; // the dataset holds its own copy; a large result need not stay twice
        const PreparedReport report = prepareReport(tpl, data, vars, options);
        if (!pdfPath.isEmpty()) {
            writePdf(report, pdfPath, tpl.properties.name);
        } else {
            // mkpath also succeeds when the folder already exists, so files written earlier are
            // overwritten page by page. Files for pages beyond this run's count are left as they
            // are.
            if (!QDir().mkpath(pngDir))
                fail(QStringLiteral("cannot make the folder %1").arg(pngDir));
            for (int i = 0; i < static_cast<int>(report.pages.size()); ++i) {
                // The field is padded to three digits with '0': page index 0 gives page-001.png
                // and index 11 gives page-012.png. Past page 999 the number simply grows to four
                // digits.
                const QString file = QDir(pngDir).filePath(QStringLiteral("page-%1.png").arg(i + 1, 3, 10, QLatin1Char('0')));
                if (!renderPageImage(report, i, dpi).save(file, "PNG"))
                    fail(QStringLiteral("cannot write %1").arg(file));
            }
        }
        // The page count goes to stdout only after every output has been written. "1 page" is
        // singular; any other count is plural.
        std::cout << report.pages.size() << (report.pages.size() == 1 ? " page\n" : " pages\n");
    } catch (const ReportError &e) {
        fail(e.message());
    } catch (const DataError &e) {
        fail(QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        // Anything else (memory, a symbol library's own error) still ends
        // with a message and status 1, never an abort.
        fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
