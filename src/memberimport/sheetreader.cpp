/*
 * Reads the first worksheet of an .xlsx file, or a CSV file, into a Sheet of text rows, throwing
 * SheetError with a Chinese message on any bad or oversized input. readSheet chooses the reader
 * from the file's first bytes. readXlsx streams each part it needs through parsePart, which
 * inflates in chunks and counts the bytes against SheetLimits. The workbook gives the first sheet
 * and the date system, its relationships give the sheet's part, shared strings and styles give
 * cell texts and date formats, and the sheet part fills the rows. readCsv first cuts raw byte
 * records with a quote-aware state machine, then picks one encoding for the whole file and decodes
 * it.
 */
#include "sheetreader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <functional>
#include <memory>

namespace tallyon::memberimport {

namespace {

// Every error in this file leaves through here, as a SheetError carrying the message.
[[noreturn]] void fail(const QString &message)
{
    throw SheetError(message.toStdString());
}

// Bijective base 26: index 0 is "A", 25 is "Z" and 26 is "AA". For index 27, n = 28 gives 'B',
// then n = 1 gives 'A', so the result is "AB".
QString columnName(int index)
{
    QString s;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

// Turns a 0-based row and column into a reference for messages, so row 2, column 1 gives "B3".
QString cellName(int row, int column)
{
    return columnName(column) + QString::number(row + 1);
}

// ---- .xlsx -------------------------------------------------------------

struct ZipCloser {
    // The archive is only read, so it is released with zip_discard, which writes nothing back.
    void operator()(zip_t *z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

/// Feeds one part of the archive to a stream reader chunk by chunk and
/// counts what it expands to, so a bomb stops at the limit whatever its
/// directory claims.
void parsePart(zip_t *zip, const char *name, const SheetLimits &limits,
               const std::function<void(QXmlStreamReader &)> &onToken)
{
    zip_file_t *file = zip_fopen(zip, name, 0);
    if (!file)
        fail(QStringLiteral("表格文件已损坏：无法读取其中的“%1”。").arg(QString::fromUtf8(name)));
    // Closes the entry on every exit, including a throw from fail or from onToken.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closer(file, zip_fclose);
    QXmlStreamReader reader;
    std::int64_t total = 0;
    bool more = true;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    // Reads the next chunk, where n is the number of inflated bytes. Zero marks the end of the
    // entry, after which more stays false.
    auto feed = [&] {
        const zip_int64_t n = zip_fread(file, chunk.data(), static_cast<zip_uint64_t>(chunk.size()));
        if (n < 0)
            fail(QStringLiteral("表格文件已损坏：“%1”无法解压。").arg(QString::fromUtf8(name)));
        if (n == 0) {
            more = false;
            return;
        }
        total += n;
        // The limit is checked against inflated bytes actually read, not against the sizes stored
        // in the archive.
        if (total > limits.maxPartBytes)
            fail(QStringLiteral("表格解压后超过 %1 MB，已拒绝（文件可能是恶意构造的压缩包）。")
                     .arg(limits.maxPartBytes / (1024 * 1024)));
        reader.addData(QByteArray(chunk.constData(), static_cast<qsizetype>(n)));
    };
    // The reader needs some data before the first readNext.
    feed();
    while (true) {
        const QXmlStreamReader::TokenType t = reader.readNext();
        if (reader.hasError()) {
            // Running out of data in mid-document is expected between chunks, so more input is fed
            // and parsing resumes. Once the entry is exhausted, the same error means truncated XML
            // and fails.
            if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && more) {
                feed();
                continue;
            }
            fail(QStringLiteral("表格文件已损坏：“%1”不是有效的XML（%2）。")
                     .arg(QString::fromUtf8(name), reader.errorString()));
        }
        if (t == QXmlStreamReader::EndDocument)
            return;
        // Every token except the end of the document reaches the callback, which inspects the
        // reader's current token.
        onToken(reader);
    }
}

bool hasPart(zip_t *zip, const char *name)
{
    return zip_name_locate(zip, name, 0) >= 0;
}

// Compares local names only, so a prefixed attribute such as r:id is found as "id". A missing
// attribute gives an empty string.
QString attribute(const QXmlStreamReader &r, QStringView localName)
{
    for (const QXmlStreamAttribute &a : r.attributes())
        if (a.name() == localName)
            return a.value().toString();
    return {};
}

bool isDateFormat(int id, const QHash<int, QString> &custom)
{
    // Built-in format ids in these ranges count as dates or times without any code being looked
    // at.
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    const auto it = custom.find(id);
    if (it == custom.end())
        return false;
    // Quoted text, escaped characters and [colour]/[locale] sections are
    // not part of the format's fields.
    QString code;
    // Keeps only the characters that are outside quotes and brackets and not escaped by a
    // backslash, lowercased. "[Red]0.00" leaves "0.00", a number, while yyyy"-"mm leaves "yyyymm",
    // a date.
    bool quoted = false, bracket = false;
    const QString &f = it.value();
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (quoted) {
            quoted = c != u'"';
        } else if (bracket) {
            bracket = c != u']';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u'\\') {
            ++i;
        } else {
            code += c.toLower();
        }
    }
    // y, d, h or s marks a date or time; m alone does not count.
    return code.contains(u'y') || code.contains(u'd') || code.contains(u'h') || code.contains(u's');
}

QString numberText(double v)
{
    // Fifteen significant digits hide the binary rounding of stored doubles, so
    // 0.30000000000000004 reads "0.3", and an 11-digit phone number stays whole with no exponent.
    QString s = QString::number(v, 'g', 15);
    return s;
}

QString dateText(double serial, bool date1904)
{
    // Serials count days from the workbook's epoch; the 1900 system uses 1899-12-30 as day zero.
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const double days = std::floor(serial);
    // The fraction becomes seconds, rounded to the nearest. A serial of 2.25 gives 2 days and
    // 21600 seconds, that is 06:00:00 two days after the epoch.
    const qint64 seconds = std::llround((serial - days) * 86400.0);
    const QDateTime dt = QDateTime(epoch.addDays(static_cast<qint64>(days)), QTime(0, 0)).addSecs(seconds);
    // A whole serial gives the date alone; any time of day adds hours, minutes and seconds.
    if (seconds == 0)
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString tooMuch(const SheetLimits &limits)
{
    return QStringLiteral("表格内容超过上限（%1个单元格或%2 MB文字），请分成几个文件导入。")
        .arg(limits.maxCells)
        .arg(limits.maxTextChars / (1024 * 1024));
}

// Reads the letters at the front of a reference, so "AB12" gives 27. A reference with no letters
// gives -1, which the caller rejects.
int columnIndex(QStringView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i)
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
    return i == 0 ? -1 : col - 1;
}

} // namespace

Sheet readXlsx(const QString &path, const SheetLimits &limits)
{
    int error = 0;
    ZipPtr zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!zip)
        fail(QStringLiteral("文件不是有效的Excel表格（.xlsx）。"));
    // Without the workbook part, the file is a ZIP archive but not a spreadsheet.
    if (!hasPart(zip.get(), "xl/workbook.xml"))
        fail(QStringLiteral("文件不是Excel表格（.xlsx）：缺少工作簿。"));

    // The first sheet of the workbook and where its part lies.
    QString firstId;
    bool date1904 = false;
    parsePart(zip.get(), "xl/workbook.xml", limits, [&](QXmlStreamReader &r) {
        if (!r.isStartElement())
            return;
        if (r.name() == u"workbookPr") {
            const QString v = attribute(r, u"date1904");
            date1904 = v == u"1" || v == u"true";
        } else if (r.name() == u"sheet" && firstId.isEmpty()) {
            // Only the first sheet element is used. Its "id" is the relationship id, which the
            // relationships part resolves below.
            firstId = attribute(r, u"id");
        }
    });
    if (firstId.isEmpty())
        fail(QStringLiteral("表格里没有工作表。"));
    QString target;
    if (hasPart(zip.get(), "xl/_rels/workbook.xml.rels")) {
        parsePart(zip.get(), "xl/_rels/workbook.xml.rels", limits, [&](QXmlStreamReader &r) {
            if (r.isStartElement() && r.name() == u"Relationship" && attribute(r, u"Id") == firstId)
                target = attribute(r, u"Target");
        });
    }
    // Without a relationships part or a matching entry, the usual location of the first sheet is
    // assumed.
    if (target.isEmpty())
        target = QStringLiteral("worksheets/sheet1.xml");
    // An absolute target is taken from the archive root, a relative one from the xl folder.
    const QByteArray sheetPart =
        (target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target).toUtf8();
    if (!hasPart(zip.get(), sheetPart.constData()))
        fail(QStringLiteral("表格文件已损坏：找不到第一个工作表。"));

    // Shared strings stored by position; cells of type s refer to them by index.
    std::vector<QString> shared;
    if (hasPart(zip.get(), "xl/sharedStrings.xml")) {
        QString text;
        // phonetic counts open rPh elements so that their text is left out; the runs of a rich
        // string are joined.
        int phonetic = 0;
        bool inText = false;
        parsePart(zip.get(), "xl/sharedStrings.xml", limits, [&](QXmlStreamReader &r) {
            if (r.isStartElement()) {
                if (r.name() == u"si")
                    text.clear();
                else if (r.name() == u"rPh")
                    ++phonetic;
                else if (r.name() == u"t")
                    inText = phonetic == 0;
            } else if (r.isEndElement()) {
                // Each si adds one entry, even an empty one, which keeps the indexes aligned.
                if (r.name() == u"si")
                    shared.push_back(text);
                else if (r.name() == u"rPh")
                    --phonetic;
                else if (r.name() == u"t")
                    inText = false;
            } else if (r.isCharacters() && inText) {
                if (text.size() + r.text().size() > limits.maxCellChars)
                    fail(QStringLiteral("表格中有超过 %1 个字符的文字，已拒绝。").arg(limits.maxCellChars));
                text += r.text();
            }
        });
    }

    // Which cell styles show a number as a date.
    std::vector<bool> dateStyle;
    if (hasPart(zip.get(), "xl/styles.xml")) {
        QHash<int, QString> custom;
        std::vector<int> formats;
        bool inCellXfs = false;
        // Only xf entries inside cellXfs are kept, in order, because a cell's s attribute indexes
        // that list; cellStyleXfs entries are skipped.
        parsePart(zip.get(), "xl/styles.xml", limits, [&](QXmlStreamReader &r) {
            if (r.isStartElement()) {
                if (r.name() == u"numFmt")
                    custom.insert(attribute(r, u"numFmtId").toInt(), attribute(r, u"formatCode"));
                else if (r.name() == u"cellXfs")
                    inCellXfs = true;
                else if (r.name() == u"xf" && inCellXfs)
                    formats.push_back(attribute(r, u"numFmtId").toInt());
            } else if (r.isEndElement() && r.name() == u"cellXfs") {
                inCellXfs = false;
            }
        });
        // dateStyle[i] tells whether style i shows numbers as dates.
        for (int id : formats)
            dateStyle.push_back(isDateFormat(id, custom));
    }

    Sheet sheet;
    std::int64_t cells = 0, chars = 0;
    // row and column start at -1, so elements without an r attribute count up from 0.
    int row = -1;
    int column = -1;
    QString type;
    int style = 0;
    bool hasFormula = false;
    bool hasValue = false;
    // Which element's text is being collected: a cell's v value or an inline string's t.
    enum class In { None, Value, InlineText } in = In::None;
    int phonetic = 0;
    QString text;
    parsePart(zip.get(), sheetPart.constData(), limits, [&](QXmlStreamReader &r) {
        if (r.isStartElement()) {
            const QStringView n = r.name();
            if (n == u"row") {
                const QString ref = attribute(r, u"r");
                // r is 1-based; a missing r means the row after the previous one.
                row = ref.isEmpty() ? row + 1 : ref.toInt() - 1;
                if (row < 0 || row >= limits.maxRows)
                    fail(QStringLiteral("表格超过 %1 行，已拒绝。").arg(limits.maxRows));
                column = -1;
            } else if (n == u"c") {
                const QString ref = attribute(r, u"r");
                column = ref.isEmpty() ? column + 1 : columnIndex(ref);
                if (column < 0 || column >= limits.maxColumns)
                    fail(QStringLiteral("表格超过 %1 列，已拒绝。").arg(limits.maxColumns));
                type = attribute(r, u"t");
                // A missing s gives 0, the default style.
                style = attribute(r, u"s").toInt();
                hasFormula = hasValue = false;
                text.clear();
            } else if (n == u"f") {
                hasFormula = true;
            } else if (n == u"v") {
                in = In::Value;
                hasValue = true;
            } else if (n == u"rPh") {
                ++phonetic;
            } else if (n == u"t" && phonetic == 0 && type == u"inlineStr") {
                in = In::InlineText;
                hasValue = true;
            } else if (n == u"mergeCell") {
                // A merged cell fails the whole sheet.
                fail(QStringLiteral("表格含有合并单元格（%1），请取消合并、每行填写完整后再导入。")
                         .arg(attribute(r, u"ref")));
            }
        } else if (r.isCharacters()) {
            if (in != In::None) {
                if (text.size() + r.text().size() > limits.maxCellChars)
                    fail(QStringLiteral("单元格%1超过 %2 个字符，已拒绝。")
                             .arg(cellName(row, column))
                             .arg(limits.maxCellChars));
                text += r.text();
            }
        } else if (r.isEndElement()) {
            const QStringView n = r.name();
            if (n == u"v" || n == u"t") {
                in = In::None;
            } else if (n == u"rPh") {
                --phonetic;
            } else if (n == u"c") {
                // A cell met before any row element is placed in row 0.
                if (row < 0)
                    row = 0;
                // A formula whose cached result is missing or empty cannot be read, because the
                // formula itself is never evaluated.
                if (hasFormula && (!hasValue || text.isEmpty()))
                    fail(QStringLiteral("单元格%1是公式，但文件里没有保存它的结果；请在表格程序中打开并保存后再导入。")
                             .arg(cellName(row, column)));
                QString value;
                if (type == u"s") {
                    bool ok = false;
                    const qsizetype i = text.trimmed().toLongLong(&ok);
                    // The index must parse and lie within the shared strings that were read.
                    if (!ok || i < 0 || static_cast<std::size_t>(i) >= shared.size())
                        fail(QStringLiteral("表格文件已损坏：单元格%1指向不存在的文字。").arg(cellName(row, column)));
                    value = shared[static_cast<std::size_t>(i)];
                } else if (type == u"b") {
                    value = text.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (type.isEmpty() || type == u"n") {
                    const QString t = text.trimmed();
                    if (!t.isEmpty()) {
                        bool ok = false;
                        const double v = t.toDouble(&ok);
                        if (!ok)
                            fail(QStringLiteral("表格文件已损坏：单元格%1的数字无效。").arg(cellName(row, column)));
                        // A style index outside the table, or a workbook without styles, reads as
                        // a plain number.
                        const bool isDate =
                            style >= 0 && static_cast<std::size_t>(style) < dateStyle.size() && dateStyle[style];
                        value = isDate ? dateText(v, date1904) : numberText(v);
                    }
                } else {
                    // str (a formula's text), inlineStr, d (an ISO date), e (an error such as #N/A)
                    value = text;
                }
                // Empty values are not stored; only non-empty ones count toward the cell and
                // character limits.
                if (!value.isEmpty()) {
                    ++cells;
                    chars += value.size();
                    if (cells > limits.maxCells || chars > limits.maxTextChars)
                        fail(tooMuch(limits));
                    if (static_cast<std::size_t>(row) >= sheet.rows.size())
                        sheet.rows.resize(static_cast<std::size_t>(row) + 1);
                    QStringList &cells = sheet.rows[static_cast<std::size_t>(row)];
                    // Columns to the left with no value are filled with empty strings, so
                    // positions match the headings; a row ends at its last non-empty cell.
                    while (cells.size() <= column)
                        cells.append(QString());
                    cells[column] = value;
                }
            }
        }
    });
    return sheet;
}

// ---- .csv --------------------------------------------------------------

namespace {

using RawRecord = QList<QByteArray>;

// An all-ASCII record reads the same in UTF-8 and GB18030, so it says nothing about the encoding.
bool isAscii(const RawRecord &record)
{
    for (const QByteArray &f : record)
        for (char c : f)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
    return true;
}

// Decodes each field with a stateless decoder. On the first error the decoder is reset and false
// is returned, which may leave out partly filled.
bool decodes(const RawRecord &record, QStringDecoder &decoder, QStringList *out)
{
    for (const QByteArray &f : record) {
        QString s = decoder.decode(f);
        if (decoder.hasError()) {
            decoder.resetState();
            return false;
        }
        if (out)
            out->append(std::move(s));
    }
    return true;
}

} // namespace

Sheet readCsv(const QString &path, const SheetLimits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("无法打开文件：%1").arg(file.errorString()));

    // peek leaves the bytes in place; only the UTF-8 mark is consumed.
    QByteArray head = file.peek(4);
    bool bom = false;
    if (head.startsWith("\xEF\xBB\xBF")) {
        bom = true;
        file.read(3);
    } else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        fail(QStringLiteral("不支持UTF-16编码的文件，请另存为UTF-8或GB18030的CSV后再导入。"));
    } else if (head.startsWith("\xD0\xCF\x11\xE0")) {
        fail(QStringLiteral("这是旧版Excel文件（.xls），请在表格程序中另存为.xlsx或.csv后再导入。"));
    }

    // The separator is the one the first line uses more (tab or comma).
    char separator = ',';
    {
        // Scans the first line only, ignoring separators inside quotes; a tie, or no separators at
        // all, keeps the comma.
        const QByteArray start = file.peek(std::min<std::int64_t>(limits.maxLineBytes, 1024 * 1024));
        int commas = 0, tabs = 0;
        bool quoted = false;
        for (char c : start) {
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (c == '\n' || c == '\r'))
                break;
            else if (!quoted && c == ',')
                ++commas;
            else if (!quoted && c == '\t')
                ++tabs;
        }
        if (tabs > commas)
            separator = '\t';
    }

    // Bytes first: the quote, the separators and the line ends are ASCII
    // and never part of a GB18030 or UTF-8 character, so the records can be
    // cut before the encoding is known.
    std::vector<RawRecord> records;
    RawRecord record;
    QByteArray field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the field began with a quote
    bool quotePending = false; // a quote seen inside quotes: closes or doubles
    // After a CR, a following LF belongs to the same line end and is dropped, so CRLF, CR and LF
    // each end exactly one record.
    bool pendingCr = false;
    std::int64_t recordBytes = 0;
    std::int64_t totalBytes = 0;
    std::int64_t cells = 0;
    auto endField = [&] {
        // Only non-empty fields count toward maxCells.
        if (!field.isEmpty() && ++cells > limits.maxCells)
            fail(tooMuch(limits));
        record.append(field);
        field.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        endField();
        // Checked before the push, so at most maxRows records are kept.
        if (static_cast<std::int64_t>(records.size()) >= limits.maxRows)
            fail(QStringLiteral("文件超过 %1 行，已拒绝。").arg(limits.maxRows));
        if (record.size() > limits.maxColumns)
            fail(QStringLiteral("第%1行超过 %2 列，已拒绝。").arg(records.size() + 1).arg(limits.maxColumns));
        records.push_back(std::move(record));
        record.clear();
        recordBytes = 0;
    };
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    while (true) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            fail(QStringLiteral("读取文件失败：%1").arg(file.errorString()));
        if (n == 0)
            break;
        totalBytes += n;
        // The raw byte total is held against both the text limit and the size limit.
        if (totalBytes > limits.maxTextChars)
            fail(tooMuch(limits));
        if (totalBytes > limits.maxPartBytes)
            fail(QStringLiteral("文件超过 %1 MB，已拒绝。").arg(limits.maxPartBytes / (1024 * 1024)));
        for (qint64 i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (c == '\0')
                fail(QStringLiteral("文件不是表格：含有二进制数据。"));
            // recordBytes counts every byte of the current record, the line end included, and
            // endRecord resets it.
            if (++recordBytes > limits.maxLineBytes)
                fail(QStringLiteral("第%1行超过 %2 KB，已拒绝（文件可能不是表格）。")
                         .arg(records.size() + 1)
                         .arg(limits.maxLineBytes / 1024));
            if (pendingCr) {
                pendingCr = false;
                if (c == '\n')
                    continue;
            }
            if (quoted) {
                if (quotePending) {
                    quotePending = false;
                    // A doubled quote inside quotes yields one quote character.
                    if (c == '"') {
                        field += '"';
                        continue;
                    }
                    quoted = false; // the quote closed the field; c is handled below
                } else if (c == '"') {
                    quotePending = true;
                    continue;
                } else {
                    field += c;
                    continue;
                }
            }
            if (c == separator) {
                endField();
            } else if (c == '\n' || c == '\r') {
                endRecord();
                pendingCr = c == '\r';
            } else if (c == '"' && field.isEmpty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else {
                field += c;
            }
        }
    }
    // A quote pending at the end of the file closes the field, so this fails only when a quote was
    // opened and never closed.
    if (quoted && !quotePending)
        fail(QStringLiteral("第%1行的引号没有结束。").arg(records.size() + 1));
    // The last record needs no line end, and a lone empty quoted field such as "" still makes a
    // record.
    if (!field.isEmpty() || !record.isEmpty() || wasQuoted)
        endRecord();

    // The encoding: UTF-8 when every line is UTF-8, GB18030 when none with
    // other than ASCII is; a file with both kinds of lines is refused, as
    // one of them would be read wrongly.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The first record that decodes as UTF-8 and the first that does not; ASCII-only records are
    // skipped.
    qsizetype firstUtf8 = -1, firstOther = -1;
    for (qsizetype i = 0; i < static_cast<qsizetype>(records.size()); ++i) {
        if (isAscii(records[static_cast<std::size_t>(i)]))
            continue;
        if (decodes(records[static_cast<std::size_t>(i)], utf8, nullptr)) {
            if (firstUtf8 < 0)
                firstUtf8 = i;
        } else if (firstOther < 0) {
            firstOther = i;
        }
    }
    Sheet sheet;
    // A BOM promises UTF-8, so any line that is not UTF-8 fails.
    if (bom && firstOther >= 0)
        fail(QStringLiteral("文件标明为UTF-8，但第%1行不是UTF-8文字。").arg(firstOther + 1));
    if (firstUtf8 >= 0 && firstOther >= 0)
        fail(QStringLiteral("文件混用了不同的编码（第%1行是UTF-8，第%2行不是），请统一保存为一种编码后再导入。")
                 .arg(firstUtf8 + 1)
                 .arg(firstOther + 1));
    QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
    // GB18030 is used only when some non-ASCII record fails as UTF-8. A file that is pure ASCII or
    // all valid UTF-8 is read as UTF-8.
    const bool useGb = firstOther >= 0;
    if (useGb && !gb.isValid())
        fail(QStringLiteral("本系统无法读取GB18030编码，请把文件另存为UTF-8的CSV。"));
    sheet.encoding = useGb ? QStringLiteral("GB18030") : QStringLiteral("UTF-8");
    QStringDecoder &decoder = useGb ? gb : utf8;
    sheet.rows.reserve(records.size());
    for (qsizetype i = 0; i < static_cast<qsizetype>(records.size()); ++i) {
        RawRecord &raw = records[static_cast<std::size_t>(i)];
        QStringList cells;
        if (!decodes(raw, decoder, &cells))
            fail(QStringLiteral("第%1行含有无法识别的文字（既不是UTF-8也不是GB18030）。").arg(i + 1));
        // Each record's raw bytes are released once it is decoded.
        raw.clear();
        // A line of separators only is an empty row.
        bool blank = true;
        for (const QString &c : cells)
            blank = blank && c.trimmed().isEmpty();
        // An empty list makes such a row blank both to blankRow and to cell().
        if (blank)
            cells.clear();
        sheet.rows.push_back(std::move(cells));
    }
    return sheet;
}

Sheet readSheet(const QString &path, const SheetLimits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("无法打开文件：%1").arg(file.errorString()));
    const QByteArray head = file.read(4);
    file.close();
    // The choice goes by content, not by extension. A ZIP local header, or an empty archive's end
    // record, means .xlsx; anything else is tried as CSV.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return readXlsx(path, limits);
    return readCsv(path, limits);
}

} // namespace tallyon::memberimport
