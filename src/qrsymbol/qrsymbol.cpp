// QrSymbol: the dlopen binding of libzint and the raster copy.
#include "qrsymbol.h"

#include <zint.h>

#include <dlfcn.h>

#include <cstring>

#ifndef TALLYON_ZINT_SONAME
#error "TALLYON_ZINT_SONAME must name the versioned libzint the build used"
#endif

namespace tallyon {
namespace {

// One message covers both a library that cannot be loaded and a null symbol from zint, so callers
// see the same text either way.
constexpr const char *kCreateFailed = "Can not create internal symbol structure";

/// The library handle and its entry points.
struct ZintBinding {
    void *handle = nullptr;
    // Set on the first load attempt and kept after a failure, so a failed load is not retried
    // until unloadLibrary resets the binding.
    bool tried = false;
    // Empty on success; otherwise the reason from the first attempt, which every later call
    // reports.
    QString failure;
    zint_symbol *(*create)() = nullptr;
    void (*destroy)(zint_symbol *) = nullptr;
    void (*clear)(zint_symbol *) = nullptr;
    int (*buffer)(zint_symbol *, int) = nullptr;
    int (*encodeAndBuffer)(zint_symbol *, const unsigned char *, int, int) = nullptr;
};

// A function-local static: one binding for the whole program, created on first use.
ZintBinding &binding()
{
    static ZintBinding b;
    return b;
}

/// "libzint.so.2.11" -> 211: the major.minor the symbol layout belongs to.
int builtVersion()
{
    // Example: "libzint.so.2.11" gives parts "2" and "11", so 2 * 100 + 11 = 211. A name without
    // ".so." and two numbers gives -1.
    const QString name = QString::fromLatin1(TALLYON_ZINT_SONAME);
    const QStringList parts = name.section(QStringLiteral(".so."), 1).split(QLatin1Char('.'));
    if (parts.size() < 2)
        return -1;
    return parts[0].toInt() * 100 + parts[1].toInt();
}

template <typename F>
bool lookUp(void *handle, const char *name, F &out)
{
    // F is a function-pointer type, so the void pointer from dlsym is cast to it.
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

} // namespace

QStringList QrSymbol::libraryNames()
{
    // The unversioned name is tried first; the versioned name is the fallback.
    return {QStringLiteral("libzint.so"), QString::fromLatin1(TALLYON_ZINT_SONAME)};
}

bool QrSymbol::loadLibrary(const QStringList &names, QString *error)
{
    ZintBinding &b = binding();
    if (!b.tried) {
        // Set before trying, so a failed load is not attempted again on the next call.
        b.tried = true;
        for (const QString &name : names) {
            // RTLD_NOW resolves every symbol now, so an unusable library fails here and not at a
            // later call.
            b.handle = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
            if (b.handle)
                break;
        }
        if (!b.handle) {
            b.failure = QStringLiteral("libzint cannot be loaded");
        } else {
            int (*version)() = nullptr;
            // The && chain stops at the first missing name; the version entry point is held only
            // locally because it is used just for this check.
            const bool found = lookUp(b.handle, "ZBarcode_Create", b.create)
                               && lookUp(b.handle, "ZBarcode_Delete", b.destroy)
                               && lookUp(b.handle, "ZBarcode_Clear", b.clear)
                               && lookUp(b.handle, "ZBarcode_Buffer", b.buffer)
                               && lookUp(b.handle, "ZBarcode_Encode_and_Buffer", b.encodeAndBuffer)
                               && lookUp(b.handle, "ZBarcode_Version", version);
            if (!found)
                b.failure = QStringLiteral("libzint lacks an entry point");
            else if (version() / 100 != builtVersion())
                b.failure = QStringLiteral("libzint %1 is not the version the program was built with").arg(version());
            if (!b.failure.isEmpty()) {
                dlclose(b.handle);
                // Resets every entry point to null while keeping tried and the failure text.
                b = ZintBinding{nullptr, true, b.failure};
            }
        }
    }
    // On success error receives an empty string.
    if (error)
        *error = b.failure;
    return b.handle != nullptr;
}

void QrSymbol::unloadLibrary()
{
    ZintBinding &b = binding();
    if (b.handle)
        dlclose(b.handle);
    // Clearing tried lets the next loadLibrary attempt a fresh load.
    b = ZintBinding{};
}

bool QrSymbol::isLibraryLoaded() { return binding().handle != nullptr; }

QrSymbol::QrSymbol(QObject *parent) : QObject(parent)
{
    if (!loadLibrary(libraryNames()))
        throw QrSymbolError(kCreateFailed);
    m_symbol = binding().create();
    if (!m_symbol)
        throw QrSymbolError(kCreateFailed);
    m_symbol->symbology = BARCODE_QRCODE;
    m_symbol->input_mode = UNICODE_MODE;
    m_symbol->show_hrt = 1;
    m_symbol->scale = 1.0f;
}

QrSymbol::~QrSymbol()
{
    // Skipped when destroy is null, as it is after unloadLibrary resets the binding.
    if (m_symbol && binding().destroy)
        binding().destroy(m_symbol);
}

void QrSymbol::setData(const QString &data)
{
    m_data = data;
    emit changed();
}

// m_symbol is non-null here, since the constructor throws instead of leaving it null.
int QrSymbol::borderWidth() const { return m_symbol->border_width; }

void QrSymbol::setBorderWidth(int width)
{
    m_symbol->border_width = width;
    emit changed();
}

void QrSymbol::setEccLevel(int level)
{
    // Example: 3 stays 3; 0 or 5 becomes -1.
    m_symbol->option_1 = level >= 1 && level <= 4 ? level : -1;
    emit changed();
}

void QrSymbol::setSymbologyName(const QString &name)
{
    static const std::pair<const char *, int> kSymbologies[] = {
        {"qrcode", BARCODE_QRCODE}, {"code128", BARCODE_CODE128}, {"code39", BARCODE_CODE39},
        {"code93", BARCODE_CODE93}, {"ean13", BARCODE_EANX},      {"ean8", BARCODE_EANX},
        {"upca", BARCODE_UPCA},     {"itf14", BARCODE_ITF14},     {"codabar", BARCODE_CODABAR},
    };
    for (const auto &[n, symbology] : kSymbologies) {
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
            m_symbol->symbology = symbology;
            m_symbol->show_hrt = symbology == BARCODE_QRCODE ? 1 : 0;
            emit changed();
            return;
        }
    }
    // Nothing has changed and no signal fires; the name is cut to 40 characters for the message.
    throw QrSymbolError("unknown barcode type: " + name.left(40).toStdString());
}

QImage QrSymbol::render()
{
    // Clearing drops the previous raster but keeps the settings.
    binding().clear(m_symbol);
    // Held in a local variable so the bytes stay valid for the whole encode call.
    const QByteArray utf8 = m_data.toUtf8();
    const int result = binding().encodeAndBuffer(m_symbol, reinterpret_cast<const unsigned char *>(utf8.constData()),
                                                 static_cast<int>(utf8.size()), 0);
    if (result >= ZINT_ERROR)
        throw QrSymbolError(m_symbol->errtxt);
    const int w = m_symbol->bitmap_width;
    const int h = m_symbol->bitmap_height;
    if (!m_symbol->bitmap || w <= 0 || h <= 0)
        throw QrSymbolError(m_symbol->errtxt[0] ? m_symbol->errtxt : "zint produced no raster");
    // zint's raster: 3 bytes per pixel, rows from the top, no row padding;
    // a QImage row may be padded, so rows are copied one by one.
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), m_symbol->bitmap + static_cast<std::size_t>(y) * w * 3,
                    static_cast<std::size_t>(w) * 3);
    return image;
}

} // namespace tallyon
