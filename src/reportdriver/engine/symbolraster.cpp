// QR codes and barcodes through the shared zint binding.
#include "symbolraster.h"

#include "qrsymbol.h"
#include "reporterror.h"

namespace tallyon::report {

QImage renderSymbol(const ReportObject &object, const QString &text)
{
    QImage raster;
    // An error from any step of building the symbol is rethrown as ReportError carrying zint's
    // message.
    try {
        QrSymbol symbol;
        symbol.setBorderWidth(0);
        // A QR object sets only its error-correction level; any other object sets its symbology by
        // name.
        if (object.type == ObjectType::QrCode)
            symbol.setEccLevel(object.eccLevel);
        else
            symbol.setSymbologyName(object.barcodeType);
        symbol.setData(text);
        raster = symbol.render();
    } catch (const QrSymbolError &e) {
        throw ReportError(QString::fromUtf8(e.what()));
    }
    // zint draws black on white; the object's colours replace them.
    const QRgb fg = object.foreground;
    const QRgb bg = object.background;
    QImage out(raster.size(), QImage::Format_ARGB32);
    for (int y = 0; y < raster.height(); ++y) {
        const uchar *src = raster.constScanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < raster.width(); ++x) {
            // Each source pixel is read as three consecutive colour bytes. A sum below 384 (an
            // average under 128) gives the foreground, so black (0) becomes foreground and white
            // (765) background.
            const int lum = src[3 * x] + src[3 * x + 1] + src[3 * x + 2];
            dst[x] = lum < 384 ? fg : bg;
        }
    }
    return out;
}

} // namespace tallyon::report
