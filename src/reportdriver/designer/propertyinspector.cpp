// The designer's property inspector.
#include "propertyinspector.h"

#include "designscene.h"
#include "functionregistry.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tallyon::designer {

namespace {

// Placeholder or button text for a row whose value differs across the selected objects; showColor
// also uses it for an invalid value.
const QString kMixed = QStringLiteral("（多个值）");

// Restricts a row to text objects, such as the bold, italic, alignment, wrap and display-format
// rows.
bool isText(const ReportObject &o)
{
    return o.type == ObjectType::Text;
}
// Text, barcode and QR code objects carry content, so the content, font and font-size rows apply
// to all three.
bool hasContent(const ReportObject &o)
{
    return o.type == ObjectType::Text || o.type == ObjectType::Barcode || o.type == ObjectType::QrCode;
}
// Limits the code colour rows to barcodes and QR codes.
bool isCode(const ReportObject &o)
{
    return o.type == ObjectType::Barcode || o.type == ObjectType::QrCode;
}

/// The value all objects share, or an invalid QVariant when they differ.
QVariant sharedValue(const std::vector<const ReportObject *> &objects, const std::function<QVariant(const ReportObject &)> &get)
{
    // An empty selection gives the same invalid result as differing values, so every row shows it
    // as mixed.
    if (objects.empty())
        return {};
    const QVariant first = get(*objects.front());
    // Each object is compared with the first, the first included, by QVariant equality: widths 10,
    // 10 and 12 give an invalid value, while 10, 10 and 10 give 10.
    for (const ReportObject *o : objects)
        if (get(*o) != first)
            return {};
    return first;
}

/// A number as the user types it: "." or "," as decimal mark.
std::optional<double> parseNumber(QString text)
{
    // Spaces are trimmed and a comma becomes a dot, so "12,5" reads as 12.5; a thousands
    // separator, as in "1,234.5", becomes "1.234.5" and fails.
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Text that does not parse and any infinite or NaN result both give nullopt, so later range
    // checks only see finite numbers.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString numberText(double v)
{
    // Up to ten significant digits, with trailing zeros dropped by the 'g' format: 12.50 shows as
    // "12.5" and 3.0 as "3".
    return QString::number(v, 'g', 10);
}

// The value is a packed RGBA number as QColor::rgba gives it. An invalid value shows the mixed
// text with no style, and alpha 0 shows "无" with no style. Any other colour paints the button and
// picks white text when lightness is under 128, so opaque black, lightness 0, gets white text.
void showColor(QPushButton *button, const QVariant &value)
{
    if (!value.isValid()) {
        button->setText(kMixed);
        button->setStyleSheet(QString());
        return;
    }
    const QColor c = QColor::fromRgba(value.toUInt());
    button->setText(c.alpha() == 0 ? QStringLiteral("无") : c.name());
    button->setStyleSheet(c.alpha() == 0 ? QString()
                                         : QStringLiteral("QPushButton { background: %1; color: %2; }")
                                               .arg(c.name(), c.lightness() < 128 ? QStringLiteral("white")
                                                                                  : QStringLiteral("black")));
}

} // namespace

// The order of the add calls below is the row order in the form. Each row gets a getter that reads
// a property as a QVariant, a setter that writes it to an object copy, and an optional predicate
// naming the object types it applies to.
PropertyInspector::PropertyInspector(DesignDocument &doc, DesignScene &scene, const report::FunctionRegistry &registry,
                                     QWidget *parent)
    : QWidget(parent), m_doc(doc), m_scene(scene), m_registry(registry)
{
    setObjectName(QStringLiteral("Inspector"));
    auto *layout = new QVBoxLayout(this);
    // The title names the selection. The error label below it stays hidden until an edit is
    // refused.
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblSelection"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    layout->addWidget(m_title);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("lblError"));
    m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    // Object rows and band rows live in separate boxes, so refresh can show one and hide the
    // other.
    m_objectBox = new QWidget(this);
    m_form = new QFormLayout(m_objectBox);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addWidget(m_objectBox);
    m_bandBox = new QWidget(this);
    m_bandForm = new QFormLayout(m_bandBox);
    m_bandForm->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bandBox);
    // The stretch keeps both forms at the top when the panel is taller than its rows.
    layout->addStretch();

    using O = ReportObject;
    using V = QVariant;
    // The name row has no predicate, so it shows for every object. addText recognises it by its
    // object name "edName" for the duplicate check.
    addText(QStringLiteral("edName"), QStringLiteral("名称"), [](const O &o) { return V(o.name); },
            [](O &o, const V &v) { o.name = v.toString().trimmed(); });
    // Position and size are limited to 0–2000 mm here, and apply also fits them to the band.
    addNumber(QStringLiteral("edX"), QStringLiteral("左 (mm)"), [](const O &o) { return V(o.x); },
              [](O &o, const V &v) { o.x = v.toDouble(); }, 0, 2000);
    addNumber(QStringLiteral("edY"), QStringLiteral("上 (mm)"), [](const O &o) { return V(o.y); },
              [](O &o, const V &v) { o.y = v.toDouble(); }, 0, 2000);
    addNumber(QStringLiteral("edWidth"), QStringLiteral("宽 (mm)"), [](const O &o) { return V(o.width); },
              [](O &o, const V &v) { o.width = v.toDouble(); }, 0, 2000);
    addNumber(QStringLiteral("edHeight"), QStringLiteral("高 (mm)"), [](const O &o) { return V(o.height); },
              [](O &o, const V &v) { o.height = v.toDouble(); }, 0, 2000);
    // The content and font rows have fixed getters, setters and the hasContent predicate, so they
    // are built by their own helpers.
    addContentRow();
    addFontRow();
    // Font size runs from 1 to 200 and applies to every object with content, codes included.
    addNumber(QStringLiteral("edFontSize"), QStringLiteral("字号"), [](const O &o) { return V(o.font.size); },
              [](O &o, const V &v) { o.font.size = v.toDouble(); }, 1, 200, hasContent);
    addBool(QStringLiteral("chkBold"), QStringLiteral("粗体"), [](const O &o) { return V(o.font.bold); },
            [](O &o, const V &v) { o.font.bold = v.toBool(); }, isText);
    addBool(QStringLiteral("chkItalic"), QStringLiteral("斜体"), [](const O &o) { return V(o.font.italic); },
            [](O &o, const V &v) { o.font.italic = v.toBool(); }, isText);
    addBool(QStringLiteral("chkUnderline"), QStringLiteral("下划线"), [](const O &o) { return V(o.font.underline); },
            [](O &o, const V &v) { o.font.underline = v.toBool(); }, isText);
    addColor(QStringLiteral("btnTextColor"), QStringLiteral("文字颜色"), [](const O &o) { return V(o.textColor); },
             [](O &o, const V &v) { o.textColor = v.toUInt(); }, isText);
    // The combo index is cast straight to the enum and back, so the item order is the numeric
    // order of report::HAlign. The same holds for VAlign and LineStyle below.
    addChoice(QStringLiteral("cbHAlign"), QStringLiteral("水平对齐"),
              {QStringLiteral("左"), QStringLiteral("居中"), QStringLiteral("右")},
              [](const O &o) { return V(static_cast<int>(o.hAlign)); },
              [](O &o, const V &v) { o.hAlign = static_cast<report::HAlign>(v.toInt()); }, isText);
    addChoice(QStringLiteral("cbVAlign"), QStringLiteral("垂直对齐"),
              {QStringLiteral("上"), QStringLiteral("居中"), QStringLiteral("下")},
              [](const O &o) { return V(static_cast<int>(o.vAlign)); },
              [](O &o, const V &v) { o.vAlign = static_cast<report::VAlign>(v.toInt()); }, isText);
    addBool(QStringLiteral("chkWordWrap"), QStringLiteral("自动换行"), [](const O &o) { return V(o.wordWrap); },
            [](O &o, const V &v) { o.wordWrap = v.toBool(); }, isText);
    addBool(QStringLiteral("chkStretch"), QStringLiteral("随内容伸展"), [](const O &o) { return V(o.stretch); },
            [](O &o, const V &v) { o.stretch = v.toBool(); }, isText);
    addText(QStringLiteral("edFormat"), QStringLiteral("显示格式"), [](const O &o) { return V(o.displayFormat); },
            [](O &o, const V &v) { o.displayFormat = v.toString(); }, isText);
    addColor(QStringLiteral("btnFill"), QStringLiteral("填充色"), [](const O &o) { return V(o.fill); },
             [](O &o, const V &v) { o.fill = v.toUInt(); });
    addFrameSides();
    addNumber(QStringLiteral("edFrameWidth"), QStringLiteral("线宽 (mm)"), [](const O &o) { return V(o.frame.width); },
              [](O &o, const V &v) { o.frame.width = v.toDouble(); }, 0, 20);
    addColor(QStringLiteral("btnFrameColor"), QStringLiteral("线颜色"), [](const O &o) { return V(o.frame.color); },
             [](O &o, const V &v) { o.frame.color = v.toUInt(); });
    addChoice(QStringLiteral("cbFrameStyle"), QStringLiteral("线型"),
              {QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点线"), QStringLiteral("点划线"),
               QStringLiteral("双线")},
              [](const O &o) { return V(static_cast<int>(o.frame.style)); },
              [](O &o, const V &v) { o.frame.style = static_cast<report::LineStyle>(v.toInt()); });
    // The corner radius only shows when the selection holds a round rectangle.
    addNumber(QStringLiteral("edRadius"), QStringLiteral("圆角 (mm)"), [](const O &o) { return V(o.cornerRadius); },
              [](O &o, const V &v) { o.cornerRadius = v.toDouble(); }, 0, 100,
              [](const O &o) { return o.type == ObjectType::RoundRectangle; });
    addText(QStringLiteral("edBarcodeType"), QStringLiteral("条码类型"), [](const O &o) { return V(o.barcodeType); },
            [](O &o, const V &v) { o.barcodeType = v.toString().trimmed(); },
            [](const O &o) { return o.type == ObjectType::Barcode; });
    addBool(QStringLiteral("chkBarcodeText"), QStringLiteral("显示条码文字"), [](const O &o) { return V(o.showBarcodeText); },
            [](O &o, const V &v) { o.showBarcodeText = v.toBool(); }, [](const O &o) { return o.type == ObjectType::Barcode; });
    // The level is stored as the combo index: 0 is "默认" and L, M, Q and H are 1 to 4.
    addChoice(QStringLiteral("cbEccLevel"), QStringLiteral("纠错级别"),
              {QStringLiteral("默认"), QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("Q"), QStringLiteral("H")},
              [](const O &o) { return V(o.eccLevel); }, [](O &o, const V &v) { o.eccLevel = v.toInt(); },
              [](const O &o) { return o.type == ObjectType::QrCode; });
    addColor(QStringLiteral("btnForeground"), QStringLiteral("码颜色"), [](const O &o) { return V(o.foreground); },
             [](O &o, const V &v) { o.foreground = v.toUInt(); }, isCode);
    addColor(QStringLiteral("btnBackground"), QStringLiteral("码底色"), [](const O &o) { return V(o.background); },
             [](O &o, const V &v) { o.background = v.toUInt(); }, isCode);
    addPictureRow();
    addBool(QStringLiteral("chkKeepAspect"), QStringLiteral("保持比例"), [](const O &o) { return V(o.keepAspect); },
            [](O &o, const V &v) { o.keepAspect = v.toBool(); }, [](const O &o) { return o.type == ObjectType::Picture; });
    addText(QStringLiteral("edTag"), QStringLiteral("标记"), [](const O &o) { return V(o.tag); },
            [](O &o, const V &v) { o.tag = v.toString().trimmed(); });
    addBool(QStringLiteral("chkVisible"), QStringLiteral("可见"), [](const O &o) { return V(o.visible); },
            [](O &o, const V &v) { o.visible = v.toBool(); });
    // The band rows are added last and go into the separate band form.
    addBandRows();

    // Every selection or content change from the scene rebuilds the displayed values. The direct
    // call fills the panel for the selection present at construction.
    connect(&scene, &DesignScene::selectionContentChanged, this, &PropertyInspector::refresh);
    refresh();
}

// References that no longer resolve in the document are skipped, so callers only see live objects.
std::vector<const ReportObject *> PropertyInspector::selected() const
{
    std::vector<const ReportObject *> objects;
    for (const ObjectRef &ref : m_refs)
        if (m_doc.isValid(ref))
            objects.push_back(&m_doc.object(ref));
    return objects;
}

// Each selected object is copied, changed by the setter and fitted to its band. All copies then go
// to the document in one changeObjects call named "修改" plus the row label, and refresh re-reads
// the result.
void PropertyInspector::apply(const QString &label, const Setter &set, const QVariant &value)
{
    // The guard drops writes triggered while refresh is filling the editors.
    if (m_updating)
        return;
    std::vector<std::pair<ObjectRef, ReportObject>> changes;
    for (const ObjectRef &ref : m_refs) {
        if (!m_doc.isValid(ref))
            continue;
        ReportObject o = m_doc.object(ref);
        set(o, value);
        // Geometry typed in stays on the band, as a dragged object does.
        const Band &band = m_doc.band(ref.page, ref.band);
        const QSizeF bandSize(bandWidth(m_doc.reportTemplate().pages[static_cast<std::size_t>(ref.page)]), band.height);
        // Only the width is capped to the band width before the position is clamped. A width of
        // 250 typed on a band 190 wide becomes 190, while the height is left to clampToBand.
        o.width = std::min(o.width, bandSize.width());
        const QPointF at = clampToBand(QPointF(o.x, o.y), QSizeF(o.width, o.height), bandSize);
        o.x = at.x();
        o.y = at.y();
        changes.emplace_back(ref, o);
    }
    // A single call carries every object, even when several are selected.
    m_doc.changeObjects(QStringLiteral("修改%1").arg(label), changes);
    refresh();
}

void PropertyInspector::refresh()
{
    // The flag stays set until the end, so any edit handler fired while values are written in
    // returns early.
    m_updating = true;
    // The selection is taken from the scene on every refresh; m_refs is what apply and selected()
    // later use.
    m_refs = m_scene.selectedObjects();
    const auto objects = selected();
    m_error->hide();
    m_objectBox->setVisible(!objects.empty());
    // The band form appears only when no object is selected and the scene reports a band index of
    // 0 or more.
    const int band = objects.empty() ? m_scene.selectedBand() : -1;
    m_bandBox->setVisible(band >= 0);
    if (!objects.empty()) {
        // One object shows as name (type prefix), several as a count, for example "已选 3 个对象".
        m_title->setText(objects.size() == 1 ? QStringLiteral("%1（%2）").arg(objects.front()->name, objectNamePrefix(objects.front()->type))
                                             : QStringLiteral("已选 %1 个对象").arg(objects.size()));
        for (Row &row : m_rows) {
            // A row with no predicate always shows. Otherwise it shows if at least one selected
            // object passes: with a text and a picture selected, the bold row shows because the
            // text applies.
            bool any = !row.applies;
            if (row.applies)
                for (const ReportObject *o : objects)
                    any = any || row.applies(*o);
            m_form->setRowVisible(row.editor, any);
            if (any)
                row.show(objects);
        }
    } else if (band >= 0) {
        // The band is looked up on the scene's current page, the same page applyBand writes to.
        const Band &b = m_doc.band(m_scene.page(), band);
        m_title->setText(QStringLiteral("栏：%1").arg(bandCaption(b.type)));
        for (auto &show : m_bandRows)
            show(b);
    } else {
        m_title->setText(QStringLiteral("未选择对象"));
    }
    m_updating = false;
}

// The shared value fills the line edit. A mixed value leaves it empty with kMixed as placeholder,
// and the name editor is disabled for multi-selections.
void PropertyInspector::addText(const QString &name, const QString &label, Getter get, Setter set, Applies applies)
{
    auto *edit = new QLineEdit(m_objectBox);
    edit->setObjectName(name);
    m_form->addRow(label, edit);
    m_rows.push_back({edit, applies, [edit, get, name](const std::vector<const ReportObject *> &objects) {
                          const QVariant v = sharedValue(objects, get);
                          edit->setText(v.isValid() ? v.toString() : QString());
                          edit->setPlaceholderText(v.isValid() ? QString() : kMixed);
                          // One name for several objects would make them indistinguishable.
                          edit->setEnabled(name != QStringLiteral("edName") || objects.size() == 1);
                      }});
    // editingFinished fires on Return and on focus loss, so unchanged text must not be written
    // back as a change.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, label, set, get] {
        if (m_updating)
            return;
        const QVariant shared = sharedValue(selected(), get);
        if (shared.isValid() && shared.toString() == edit->text())
            return;
        // Leaving a mixed field empty keeps each object's own value instead of clearing them all.
        if (!shared.isValid() && edit->text().isEmpty())
            return;
        if (edit->objectName() == QStringLiteral("edName")) {
            // Names tell objects apart: a taken or empty one is refused.
            const QString name = edit->text().trimmed();
            // An empty name counts as taken. Every object on every page is compared
            // case-insensitively, but the object's exact current name is excluded. So "Text1" may
            // become "text1", while a second object called "TEXT1" blocks it.
            bool taken = name.isEmpty();
            for (const ReportPage &page : m_doc.reportTemplate().pages)
                for (const Band &band : page.bands)
                    for (const ReportObject &o : band.objects)
                        taken = taken || (o.name.compare(name, Qt::CaseInsensitive) == 0 && o.name != shared.toString());
            if (taken) {
                m_error->setText(name.isEmpty() ? QStringLiteral("名称不能为空")
                                                : QStringLiteral("名称“%1”已经存在").arg(name));
                m_error->show();
                return;
            }
        }
        // The raw text is passed on, and the name and tag setters trim it themselves.
        apply(label, set, edit->text());
    });
}

// Same display as addText, but values are shown through numberText and edits are parsed and
// range-checked before they are applied.
void PropertyInspector::addNumber(const QString &name, const QString &label, Getter get, Setter set, double min,
                                  double max, Applies applies)
{
    auto *edit = new QLineEdit(m_objectBox);
    edit->setObjectName(name);
    m_form->addRow(label, edit);
    m_rows.push_back({edit, applies, [edit, get](const std::vector<const ReportObject *> &objects) {
                          const QVariant v = sharedValue(objects, get);
                          edit->setText(v.isValid() ? numberText(v.toDouble()) : QString());
                          edit->setPlaceholderText(v.isValid() ? QString() : kMixed);
                      }});
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, label, set, get, min, max] {
        if (m_updating)
            return;
        const QVariant shared = sharedValue(selected(), get);
        // Leaving a mixed field blank changes nothing.
        if (!shared.isValid() && edit->text().trimmed().isEmpty())
            return;
        const auto v = parseNumber(edit->text());
        // Bad or out-of-range input keeps the objects unchanged and names the range, for example
        // "字号：请输入 1 到 200 之间的数". A later successful apply hides the message through refresh.
        if (!v || *v < min || *v > max) {
            m_error->setText(QStringLiteral("%1：请输入 %2 到 %3 之间的数").arg(label, numberText(min), numberText(max)));
            m_error->show();
            return;
        }
        // Re-entering the value already shared, such as "10,0" for 10, makes no change.
        if (shared.isValid() && shared.toDouble() == *v)
            return;
        apply(label, set, *v);
    });
}

// The box is tristate only while the selection is mixed, so the partial state marks a mix and
// never a stored value.
void PropertyInspector::addBool(const QString &name, const QString &label, Getter get, Setter set, Applies applies)
{
    auto *box = new QCheckBox(m_objectBox);
    box->setObjectName(name);
    m_form->addRow(label, box);
    m_rows.push_back({box, applies, [box, get](const std::vector<const ReportObject *> &objects) {
                          const QVariant v = sharedValue(objects, get);
                          box->setTristate(!v.isValid());
                          box->setCheckState(!v.isValid() ? Qt::PartiallyChecked : v.toBool() ? Qt::Checked : Qt::Unchecked);
                      }});
    connect(box, &QCheckBox::clicked, this, [this, box, label, set](bool) {
        // A click on a mixed box sets every object on.
        const bool on = box->checkState() != Qt::Unchecked;
        // Dropping the tristate makes later clicks toggle only between on and off.
        box->setTristate(false);
        apply(label, set, on);
    });
}

// Mixed values clear the combo to index -1. activated fires only on a user pick, so refresh
// setting the index never writes back.
void PropertyInspector::addChoice(const QString &name, const QString &label, const QStringList &items, Getter get,
                                  Setter set, Applies applies)
{
    auto *combo = new QComboBox(m_objectBox);
    combo->setObjectName(name);
    combo->addItems(items);
    m_form->addRow(label, combo);
    m_rows.push_back({combo, applies, [combo, get](const std::vector<const ReportObject *> &objects) {
                          const QVariant v = sharedValue(objects, get);
                          combo->setCurrentIndex(v.isValid() ? v.toInt() : -1);
                      }});
    connect(combo, &QComboBox::activated, this, [this, label, set](int index) { apply(label, set, index); });
}

// The wide button opens a colour dialog. The small "无" button writes 0, whose zero alpha showColor
// displays as no colour.
void PropertyInspector::addColor(const QString &name, const QString &label, Getter get, Setter set, Applies applies)
{
    auto *button = new QPushButton(m_objectBox);
    button->setObjectName(name);
    auto *none = new QToolButton(m_objectBox);
    none->setText(QStringLiteral("无"));
    none->setToolTip(QStringLiteral("无颜色"));
    auto *row = new QWidget(m_objectBox);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(button, 1);
    h->addWidget(none);
    m_form->addRow(label, row);
    m_rows.push_back({row, applies, [button, get](const std::vector<const ReportObject *> &objects) {
                          showColor(button, sharedValue(objects, get));
                      }});
    connect(button, &QPushButton::clicked, this, [this, label, set, get] {
        const QVariant shared = sharedValue(selected(), get);
        // The dialog starts from the shared colour when it has a non-zero alpha, otherwise from
        // black. A cancelled dialog returns an invalid colour and nothing is applied.
        const QColor start = shared.isValid() && qAlpha(shared.toUInt()) ? QColor::fromRgba(shared.toUInt()) : QColor(Qt::black);
        const QColor c = QColorDialog::getColor(start, this, label);
        if (c.isValid())
            apply(label, set, c.rgba());
    });
    connect(none, &QToolButton::clicked, this, [this, label, set] { apply(label, set, 0u); });
}

// Content is edited in place or, through the "…" button, by whatever handles editContentRequested.
// Its setter is written inline because it is only used here.
void PropertyInspector::addContentRow()
{
    auto *edit = new QLineEdit(m_objectBox);
    edit->setObjectName(QStringLiteral("edText"));
    auto *more = new QToolButton(m_objectBox);
    more->setObjectName(QStringLiteral("btnEditText"));
    more->setText(QStringLiteral("…"));
    more->setToolTip(QStringLiteral("表达式编辑器"));
    auto *row = new QWidget(m_objectBox);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(edit, 1);
    h->addWidget(more);
    m_form->addRow(QStringLiteral("内容"), row);
    const Getter get = [](const ReportObject &o) { return QVariant(o.text); };
    m_rows.push_back({row, hasContent, [edit, get](const std::vector<const ReportObject *> &objects) {
                          const QVariant v = sharedValue(objects, get);
                          edit->setText(v.isValid() ? v.toString() : QString());
                          edit->setPlaceholderText(v.isValid() ? QString() : kMixed);
                      }});
    connect(more, &QToolButton::clicked, this, &PropertyInspector::editContentRequested);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, get] {
        if (m_updating)
            return;
        const QVariant shared = sharedValue(selected(), get);
        // The same no-change and mixed-blank checks as addText apply before the content is
        // compiled.
        if ((shared.isValid() && shared.toString() == edit->text()) || (!shared.isValid() && edit->text().isEmpty()))
            return;
        // Content that does not compile is refused, with the place of the fault.
        if (const auto error = checkContent(edit->text(), m_registry)) {
            m_error->setText(contentErrorText(*error));
            m_error->show();
            // The cursor goes to the fault's position in the field so it can be corrected where it
            // is.
            edit->setCursorPosition(error->position);
            return;
        }
        // A valid entry clears any earlier error before the change is applied.
        m_error->hide();
        apply(QStringLiteral("内容"), [](ReportObject &o, const QVariant &v) { o.text = v.toString(); }, edit->text());
    });
}

// The font family applies to every object with content. A mixed family clears the combo to index
// -1.
void PropertyInspector::addFontRow()
{
    auto *combo = new QFontComboBox(m_objectBox);
    combo->setObjectName(QStringLiteral("cbFont"));
    m_form->addRow(QStringLiteral("字体"), combo);
    const Getter get = [](const ReportObject &o) { return QVariant(o.font.family); };
    m_rows.push_back({combo, hasContent, [combo, get](const std::vector<const ReportObject *> &objects) {
                          const QVariant v = sharedValue(objects, get);
                          if (v.isValid())
                              combo->setCurrentFont(QFont(v.toString()));
                          else
                              combo->setCurrentIndex(-1);
                      }});
    // The family comes from the chosen font, not from the combo text.
    connect(combo, &QFontComboBox::activated, this, [this, combo](int) {
        apply(QStringLiteral("字体"), [](ReportObject &o, const QVariant &v) { o.font.family = v.toString(); },
              combo->currentFont().family());
    });
}

// Four checkboxes each own one bit of frame.sides. The setter sets or clears only its own bit, so
// with left and top framed, clearing top leaves left.
void PropertyInspector::addFrameSides()
{
    auto *row = new QWidget(m_objectBox);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    struct Side {
        const char *name;
        const char *caption;
        std::uint8_t bit;
    };
    // Captions are UTF-8 and object names Latin-1, matching the fromUtf8 and fromLatin1 calls
    // below.
    static const Side sides[] = {{"chkFrameLeft", "左", report::FrameLeft},
                                 {"chkFrameTop", "上", report::FrameTop},
                                 {"chkFrameRight", "右", report::FrameRight},
                                 {"chkFrameBottom", "下", report::FrameBottom}};
    std::vector<std::pair<QCheckBox *, std::uint8_t>> boxes;
    for (const Side &s : sides) {
        auto *box = new QCheckBox(QString::fromUtf8(s.caption), row);
        box->setObjectName(QString::fromLatin1(s.name));
        h->addWidget(box);
        boxes.emplace_back(box, s.bit);
        const std::uint8_t bit = s.bit;
        connect(box, &QCheckBox::clicked, this, [this, box, bit](bool) {
            // As with addBool, a click on a partial box counts as on.
            const bool on = box->checkState() != Qt::Unchecked;
            box->setTristate(false);
            apply(QStringLiteral("边框"),
                  [bit](ReportObject &o, const QVariant &v) {
                      o.frame.sides = v.toBool() ? (o.frame.sides | bit) : (o.frame.sides & ~bit);
                  },
                  on);
        });
    }
    h->addStretch();
    m_form->addRow(QStringLiteral("边框"), row);
    // Frame sides apply to every type except lines. Each bit is compared across the selection on
    // its own, so one box can be partial while another is checked.
    m_rows.push_back({row, [](const ReportObject &o) { return o.type != ObjectType::Line; },
                      [boxes](const std::vector<const ReportObject *> &objects) {
                          for (const auto &[box, bit] : boxes) {
                              const std::uint8_t b = bit;
                              const QVariant v = sharedValue(objects, [b](const ReportObject &o) {
                                  return QVariant((o.frame.sides & b) != 0);
                              });
                              box->setTristate(!v.isValid());
                              box->setCheckState(!v.isValid() ? Qt::PartiallyChecked : v.toBool() ? Qt::Checked : Qt::Unchecked);
                          }
                      }});
}

// The picture row has no value to show, only a load button, so its show function does nothing.
void PropertyInspector::addPictureRow()
{
    auto *button = new QPushButton(QStringLiteral("载入图片…"), m_objectBox);
    button->setObjectName(QStringLiteral("btnLoadPicture"));
    m_form->addRow(QStringLiteral("图片"), button);
    m_rows.push_back({button, [](const ReportObject &o) { return o.type == ObjectType::Picture; },
                      [](const std::vector<const ReportObject *> &) {}});
    connect(button, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("载入图片"), QString(),
                                                          QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
        if (path.isEmpty())
            return;
        QFile file(path);
        // Files that fail to open, or are larger than 16 × 1024 × 1024 = 16,777,216 bytes, are
        // refused before anything is read.
        if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024) {
            m_error->setText(QStringLiteral("图片无法读取"));
            m_error->show();
            return;
        }
        const QByteArray bytes = file.readAll();
        // The bytes must decode as an image, but the raw file bytes are what gets stored, not a
        // re-encoded image.
        if (QImage::fromData(bytes).isNull()) {
            m_error->setText(QStringLiteral("不是可识别的图片"));
            m_error->show();
            return;
        }
        apply(QStringLiteral("图片"), [](ReportObject &o, const QVariant &v) { o.picture = v.toByteArray(); }, bytes);
    });
}

void PropertyInspector::addBandRows()
{
    // The band's own properties, shown when a band alone is selected.
    auto applyBand = [this](const QString &label, const std::function<void(Band &)> &change) {
        if (m_updating)
            return;
        const int band = m_scene.selectedBand();
        if (band < 0)
            return;
        Band b = m_doc.band(m_scene.page(), band);
        change(b);
        m_doc.changeBand(QStringLiteral("修改%1").arg(label), m_scene.page(), band, b);
        m_scene.selectBand(band);
    };
    auto *name = new QLineEdit(m_bandBox);
    name->setObjectName(QStringLiteral("edBandName"));
    m_bandForm->addRow(QStringLiteral("名称"), name);
    connect(name, &QLineEdit::editingFinished, this, [applyBand, name] {
        // The band name is trimmed and written as is; unlike object names, it is not checked for
        // being empty or duplicate.
        applyBand(QStringLiteral("栏名"), [name](Band &b) { b.name = name->text().trimmed(); });
    });
    auto *height = new QLineEdit(m_bandBox);
    height->setObjectName(QStringLiteral("edBandHeight"));
    m_bandForm->addRow(QStringLiteral("高 (mm)"), height);
    connect(height, &QLineEdit::editingFinished, this, [this, applyBand, height] {
        const auto v = parseNumber(height->text());
        // The band height uses the same 0–2000 mm range as object geometry.
        if (!v || *v < 0 || *v > 2000) {
            m_error->setText(QStringLiteral("高：请输入 0 到 2000 之间的数"));
            m_error->show();
            return;
        }
        applyBand(QStringLiteral("栏高"), [v](Band &b) { b.height = *v; });
    });
    auto *condition = new QLineEdit(m_bandBox);
    condition->setObjectName(QStringLiteral("edBandCondition"));
    m_bandForm->addRow(QStringLiteral("分组条件"), condition);
    connect(condition, &QLineEdit::editingFinished, this, [this, applyBand, condition] {
        // The condition is checked as content by wrapping it in brackets, so "x > 1" is checked as
        // "[x > 1]". The reported position is moved back by one for the added '[' and held at 0 or
        // more: a fault at 5 in the wrapped text is at 4 in the field.
        if (const auto error = checkContent(QLatin1Char('[') + condition->text() + QLatin1Char(']'), m_registry)) {
            m_error->setText(contentErrorText(ContentError{error->message, std::max(0, error->position - 1)}));
            m_error->show();
            return;
        }
        applyBand(QStringLiteral("分组条件"), [condition](Band &b) { b.condition = condition->text().trimmed(); });
    });
    // A pointer to a Band bool member lets one loop build the three flag checkboxes and their
    // setters.
    struct Flag {
        const char *name;
        const char *caption;
        bool Band::*member;
    };
    static const Flag flags[] = {{"chkBandStretch", "随内容伸展", &Band::stretch},
                                 {"chkBandNewPage", "之后换页", &Band::newPageAfter},
                                 {"chkBandKeep", "不拆分", &Band::keepTogether}};
    std::vector<std::pair<QCheckBox *, bool Band::*>> boxes;
    for (const Flag &f : flags) {
        auto *box = new QCheckBox(m_bandBox);
        box->setObjectName(QString::fromLatin1(f.name));
        m_bandForm->addRow(QString::fromUtf8(f.caption), box);
        bool Band::*member = f.member;
        const QString caption = QString::fromUtf8(f.caption);
        // These boxes are two-state, so the clicked flag is the new value.
        connect(box, &QCheckBox::clicked, this, [applyBand, member, caption](bool on) {
            applyBand(caption, [member, on](Band &b) { b.*member = on; });
        });
        boxes.emplace_back(box, member);
    }
    // The single band show function fills every band editor from the selected band.
    m_bandRows.push_back([this, name, height, condition, boxes](const Band &b) {
        name->setText(b.name);
        height->setText(numberText(b.height));
        condition->setText(b.condition);
        // The condition row appears only for group-header bands.
        m_bandForm->setRowVisible(condition, b.type == BandType::GroupHeader);
        for (const auto &[box, member] : boxes)
            box->setChecked(b.*member);
    });
}

} // namespace tallyon::designer
