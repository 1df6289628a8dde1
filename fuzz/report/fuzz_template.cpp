// Arbitrary bytes through the template reader: it must return a template or
// throw ReportError, and what it writes of a template it returned must read
// back and write again the same (numbers settle at 15 digits on the first
// write). The page fit check of page setup and saving runs on every page.
#include "reporterror.h"
#include "templatefile.h"
#include "templateio.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace tallyon::report;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    ReportTemplate tpl;
    try {
        tpl = readTemplate(bytes);
    } catch (const ReportError &) {
        return 0;
    }
    for (const ReportPage &page : tpl.pages) {
        if (const auto problem = checkPageFit(page))
            (void)pageFitMessage(*problem);
    }
    const QByteArray written = writeTemplate(tpl);
    try {
        if (writeTemplate(readTemplate(written)) != written)
            std::abort();
    } catch (const ReportError &) {
        std::abort(); // what was written must be readable
    }
    return 0;
}
