// The page setup dialog and the page setup of a template file.
#include "tfmsetpgsize.h"

#include "templatefile.h"
#include "templateio.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <string_view>

namespace tallyon::pagewell {

namespace {

// Remembered unlimited-height choice, shared by every dialog in the process. Only an accepted OK
// writes it, and it is read back into the box when a dialog is built, since PageSetupValues does
// not carry it.
bool g_unlimitedHeight = false;

/// The captions of the controls, by name.
const std::pair<const char *, const char *> kCaptions[] = {
    {"PPGroupBox1", "打印机"}, {"PPCB1", "装入报表时选择(&S)"}, {"PPGroupBox2", "其它"}, {"PPCB2", "两遍报表(&T)"},
    {"PPGroupBox3", "属性"}, {"PPL1", "报表名称"}, {"PPL2", "作者"}, {"PPGroupBox4", "版本"},
    {"PPL3", "Major"}, {"PPL7", "Minor"}, {"PPL8", "Release"}, {"PPL9", "Build"}, {"PPGroupBox5", "描述"},
    {"PPL4", "内容t"}, {"PPL6", "修改"}, {"PPL5", "创建"}, {"GroupBox2", "打印方向"}, {"RB1", "纵向(&P)"},
    {"RB2", "横向(&L)"}, {"GroupBox3", "大小"}, {"Label1", "宽度(&W), mm"}, {"Label2", "高度(&H), mm"},
    {"GroupBox4", "页边界"}, {"Label3", "左(&L), mm"}, {"Label4", "顶(&T), mm"}, {"Label5", "右(&R), mm"},
    {"Label6", "底(&B), mm"}, {"CB5", "伸展至打印区(&S)"}, {"GroupBox1", "选项"}, {"CB1", "打印到前一页(&P)"},
    {"GroupBox5", "分栏"}, {"Label7", "栏数(&N)"}, {"Label8", "栏间隔(&C), mm"}, {"GroupBox6", "进纸源"},
    {"Button1", "确认"}, {"Button2", "取消"},
};

// Gives w its object name and, if kCaptions lists that name, its caption. The object name matters
// later too, because accept finds the field a FieldProblem names by object name. Returns w, so a
// control can be made, named and stored in one expression.
template <typename T>
T *named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    // The caption comes with the control as it is made, so no caption is
    // looked up by name afterwards.
    for (const auto &[captioned, caption] : kCaptions) {
        // The whole table is scanned without stopping, so a name listed twice would end with its
        // last caption. A name not listed keeps whatever text the control was built with, as
        // PPCB3, PPCB4 and CB2 do.
        if (std::string_view(captioned) != name)
            continue;
        const QString text = QString::fromUtf8(caption);
        // Buttons are tried first. A group box is not an abstract button, so each control kind
        // reaches at most one branch, and other kinds such as line edits get only the name.
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setText(text);
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            g->setTitle(text);
        else if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(text);
    }
    return w;
}

/// A field's caption, whose mnemonic leads to field.
QLabel *fieldLabel(const char *name, QWidget *field)
{
    auto *label = named(new QLabel, name);
    // The buddy lets the label's mnemonic, such as &W in the width caption, move focus to the
    // field.
    label->setBuddy(field);
    return label;
}

QLineEdit *lineEdit(const char *name, int width = 0)
{
    auto *e = named(new QLineEdit, name);
    // A width of 0 or less leaves the field free to stretch with its layout.
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

/// A small sheet with an "A" on it, upright or on its side.
QPixmap orientationPicture(bool portrait)
{
    // Upright the sheet is 34 × 44, on its side 44 × 34. Centred in the 48 × 48 pixmap, it starts
    // at (7, 2) upright and at (2, 7) on its side.
    const QSize s = portrait ? QSize(34, 44) : QSize(44, 34);
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r((48 - s.width()) / 2, (48 - s.height()) / 2, s.width(), s.height());
    p.setPen(QPen(QColor(0x55, 0x5b, 0x66), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(r);
    QFont f = p.font();
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x1f, 0x6f, 0xb2));
    p.drawText(r, Qt::AlignCenter, QStringLiteral("A"));
    return pm;
}

QPixmap printerIcon()
{
    // 18 × 16, the icon size the printer list is given, so the icon is shown unscaled.
    QPixmap pm(18, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xd8, 0xdc, 0xe2));
    p.drawRect(1, 6, 15, 6);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 9, 5);
    p.drawRect(4, 10, 9, 5);
    return pm;
}

QString timeText(const QDateTime &t)
{
    // A missing stamp shows as an empty label rather than a placeholder text.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

} // namespace

TfmSetPgSize::TfmSetPgSize(const PageSetupValues &v, QWidget *parent, std::optional<report::ReportTemplate> tpl)
    : QDialog(parent), m_initial(v), m_template(std::move(tpl))
{
    setObjectName(QStringLiteral("TfmSetPgSize"));
    // A tool window with only a title bar and a close button; with setModal it blocks its parent
    // while shown.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // A 12-pixel font set on the dialog is inherited by every control built below.
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(12);
    setFont(f);
    // A white window colour plus auto-fill paints the dialog's background white.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // Upper tabs: printer and switches, document properties.
    m_prop = named(new QTabWidget, "Prop");
    // Tabs are added with empty captions because Localize names them by index later, so the order
    // of these addTab calls must match the indices used there.
    m_prop->addTab(buildGeneralTab(), QString());
    m_prop->addTab(buildDocumentTab(), QString());
    // Lower tabs: paper, source, margins, options.
    m_pageControl1 = named(new QTabWidget, "PageControl1");
    m_pageControl1->addTab(buildPaperTab(), QString());
    m_pageControl1->addTab(buildSourceTab(), QString());
    m_pageControl1->addTab(buildMarginsTab(), QString());
    m_pageControl1->addTab(buildOptionsTab(), QString());
    QHBoxLayout *buttons = buildButtons();

    auto *main = new QVBoxLayout(this);
    main->addWidget(m_prop);
    main->addWidget(m_pageControl1);
    main->addLayout(buttons);

    // Tight spacing keeps the dialog near its 396 × 451 client area.
    for (QLayout *l : findChildren<QLayout *>()) {
        l->setSpacing(4);
        l->setContentsMargins(6, 4, 6, 4);
    }
    main->setContentsMargins(8, 8, 8, 8);

    // Controls are filled before the signals are connected, so setting the radio buttons and lists
    // does not run the handlers. showValues calls RB1Click and ComB1Click itself instead.
    Localize();
    showValues(v);
    connectControls();
    resize(396, 451);
}

QWidget *TfmSetPgSize::buildGeneralTab()
{
    auto *general = named(new QWidget, "General");
    auto *ppg1 = named(new QGroupBox, "PPGroupBox1");
    m_PPLB1 = named(new QListWidget, "PPLB1");
    m_PPLB1->setIconSize(QSize(18, 16));
    m_PPLB1->setFixedHeight(58);
    m_PPCB1 = named(new QCheckBox, "PPCB1");
    auto *g1 = new QVBoxLayout(ppg1);
    g1->addWidget(m_PPLB1);
    g1->addWidget(m_PPCB1);
    auto *ppg2 = named(new QGroupBox, "PPGroupBox2");
    m_PPCB2 = named(new QCheckBox, "PPCB2");
    // These two checkboxes take their captions here because kCaptions has no entry for them, so
    // named leaves the texts in place.
    m_PPCB4 = named(new QCheckBox(QStringLiteral("不打印表格线")), "PPCB4");
    m_PPCB3 = named(new QCheckBox(QStringLiteral("直接打印输出")), "PPCB3");
    auto *label9 = named(new QLabel(QStringLiteral("注意：选择两遍报表才能计算出页号")), "Label9");
    label9->setStyleSheet(QStringLiteral("color: #808080"));
    auto *g2 = new QGridLayout(ppg2);
    g2->addWidget(m_PPCB2, 0, 0);
    g2->addWidget(m_PPCB4, 0, 1);
    g2->addWidget(m_PPCB3, 1, 0);
    g2->addWidget(label9, 2, 0, 1, 2);
    auto *gl = new QVBoxLayout(general);
    gl->addWidget(ppg1);
    gl->addWidget(ppg2);
    return general;
}

QWidget *TfmSetPgSize::buildDocumentTab()
{
    auto *documents = named(new QWidget, "Documents");
    auto *ppg3 = named(new QGroupBox, "PPGroupBox3");
    m_PPE1 = lineEdit("PPE1");
    m_PPE2 = lineEdit("PPE2");
    auto *g3 = new QFormLayout(ppg3);
    g3->addRow(named(new QLabel, "PPL1"), m_PPE1);
    g3->addRow(named(new QLabel, "PPL2"), m_PPE2);
    auto *ppg4 = named(new QGroupBox, "PPGroupBox4");
    m_PPE3 = lineEdit("PPE3", 40);
    m_PPE4 = lineEdit("PPE4", 40);
    m_PPE5 = lineEdit("PPE5", 40);
    m_PPE6 = lineEdit("PPE6", 40);
    auto *g4 = new QHBoxLayout(ppg4);
    // Each version part is a caption followed by its narrow field, all in one row. The stretch
    // after the last keeps the fields at the left.
    const std::pair<const char *, QLineEdit *> versionParts[] = {{"PPL3", m_PPE3}, {"PPL7", m_PPE4}, {"PPL8", m_PPE5}, {"PPL9", m_PPE6}};
    for (const auto &[label, e] : versionParts) {
        g4->addWidget(named(new QLabel, label));
        g4->addWidget(e);
    }
    g4->addStretch();
    auto *ppg5 = named(new QGroupBox, "PPGroupBox5");
    m_PPM1 = named(new QPlainTextEdit, "PPM1");
    m_PPM1->setFixedHeight(34);
    m_LM1 = named(new QLabel, "LM1");
    m_LM2 = named(new QLabel, "LM2");
    auto *g5 = new QFormLayout(ppg5);
    g5->addRow(named(new QLabel, "PPL4"), m_PPM1);
    g5->addRow(named(new QLabel, "PPL5"), m_LM1);
    g5->addRow(named(new QLabel, "PPL6"), m_LM2);
    auto *dl = new QVBoxLayout(documents);
    dl->addWidget(ppg3);
    dl->addWidget(ppg4);
    dl->addWidget(ppg5);
    return documents;
}

QWidget *TfmSetPgSize::buildPaperTab()
{
    auto *tab1 = named(new QWidget, "TabSheet1");
    auto *gb3 = named(new QGroupBox, "GroupBox3");
    m_ComB1 = named(new QComboBox, "ComB1");
    m_E1 = lineEdit("E1", 70);
    m_E2 = lineEdit("E2", 70);
    // The two captions are kept as members so ComB1Click can disable them together with the width
    // and height fields.
    m_label1 = fieldLabel("Label1", m_E1);
    m_label2 = fieldLabel("Label2", m_E2);
    auto *l3 = new QGridLayout(gb3);
    l3->addWidget(m_ComB1, 0, 0, 1, 2);
    l3->addWidget(m_label1, 1, 0);
    l3->addWidget(m_E1, 1, 1);
    l3->addWidget(m_label2, 2, 0);
    l3->addWidget(m_E2, 2, 1);
    auto *gb2 = named(new QGroupBox, "GroupBox2");
    m_RB1 = named(new QRadioButton, "RB1");
    m_RB2 = named(new QRadioButton, "RB2");
    m_imgPortrait = named(new QLabel, "imgPortrait");
    m_imgPortrait->setPixmap(orientationPicture(true));
    m_imgLandScape = named(new QLabel, "imgLandScape");
    m_imgLandScape->setPixmap(orientationPicture(false));
    auto *l2 = new QGridLayout(gb2);
    l2->addWidget(m_RB1, 0, 0);
    l2->addWidget(m_RB2, 1, 0);
    // Both pictures share one grid cell spanning the two radio rows; RB1Click shows only the one
    // for the checked orientation.
    l2->addWidget(m_imgPortrait, 0, 1, 2, 1);
    l2->addWidget(m_imgLandScape, 0, 1, 2, 1);
    m_CB2 = named(new QCheckBox(QStringLiteral("无限制高度")), "CB2");
    auto *t1 = new QGridLayout(tab1);
    t1->addWidget(gb3, 0, 0, 2, 1);
    t1->addWidget(gb2, 0, 1);
    t1->addWidget(m_CB2, 1, 1);
    return tab1;
}

QWidget *TfmSetPgSize::buildSourceTab()
{
    auto *tab4 = named(new QWidget, "TabSheet4");
    auto *gb6 = named(new QGroupBox, "GroupBox6");
    m_BinList = named(new QComboBox, "BinList");
    (new QVBoxLayout(gb6))->addWidget(m_BinList);
    auto *t4 = new QVBoxLayout(tab4);
    t4->addWidget(gb6);
    t4->addStretch();
    return tab4;
}

QWidget *TfmSetPgSize::buildMarginsTab()
{
    auto *tab2 = named(new QWidget, "TabSheet2");
    auto *gb4 = named(new QGroupBox, "GroupBox4");
    m_CB5 = named(new QCheckBox, "CB5");
    m_E3 = lineEdit("E3", 60);
    m_E4 = lineEdit("E4", 60);
    m_E5 = lineEdit("E5", 60);
    m_E6 = lineEdit("E6", 60);
    auto *l4 = new QGridLayout(gb4);
    l4->addWidget(fieldLabel("Label3", m_E3), 0, 0);
    l4->addWidget(m_E3, 0, 1);
    l4->addWidget(fieldLabel("Label4", m_E4), 0, 2);
    l4->addWidget(m_E4, 0, 3);
    l4->addWidget(fieldLabel("Label5", m_E5), 1, 0);
    l4->addWidget(m_E5, 1, 1);
    l4->addWidget(fieldLabel("Label6", m_E6), 1, 2);
    l4->addWidget(m_E6, 1, 3);
    l4->addWidget(m_CB5, 2, 0, 1, 4);
    auto *t2 = new QVBoxLayout(tab2);
    t2->addWidget(gb4);
    t2->addStretch();
    return tab2;
}

QWidget *TfmSetPgSize::buildOptionsTab()
{
    auto *tab3 = named(new QWidget, "TabSheet3");
    auto *gb1 = named(new QGroupBox, "GroupBox1");
    m_CB1 = named(new QCheckBox, "CB1");
    (new QVBoxLayout(gb1))->addWidget(m_CB1);
    auto *gb5 = named(new QGroupBox, "GroupBox5");
    m_Edit1 = lineEdit("Edit1", 40);
    m_SB1 = named(new QToolButton, "SB1");
    m_SB1->setArrowType(Qt::UpArrow);
    m_SB2 = named(new QToolButton, "SB2");
    m_SB2->setArrowType(Qt::DownArrow);
    m_E7 = lineEdit("E7", 60);
    auto *l5 = new QGridLayout(gb5);
    l5->addWidget(fieldLabel("Label7", m_Edit1), 0, 0);
    l5->addWidget(m_Edit1, 0, 1);
    l5->addWidget(m_SB1, 0, 2);
    l5->addWidget(m_SB2, 0, 3);
    l5->addWidget(fieldLabel("Label8", m_E7), 1, 0);
    l5->addWidget(m_E7, 1, 1);
    // Column 4 takes the spare width, keeping the columns field and its up and down buttons
    // together at the left.
    l5->setColumnStretch(4, 1);
    auto *t3 = new QVBoxLayout(tab3);
    t3->addWidget(gb1);
    t3->addWidget(gb5);
    t3->addStretch();
    return tab3;
}

QHBoxLayout *TfmSetPgSize::buildButtons()
{
    m_lblError = named(new QLabel, "lblError");
    m_lblError->setStyleSheet(QStringLiteral("color: #c0392b"));
    m_lblError->setWordWrap(true);
    m_button1 = named(new QPushButton, "Button1");
    // OK is the default button, so Enter in a field runs accept and its checks.
    m_button1->setDefault(true);
    m_button2 = named(new QPushButton, "Button2");
    auto *buttons = new QHBoxLayout;
    // The error label takes the row's spare width (stretch 1) and wraps, so a long message does
    // not push the OK and Cancel buttons away.
    buttons->addWidget(m_lblError, 1);
    buttons->addWidget(m_button1);
    buttons->addWidget(m_button2);
    return buttons;
}

void TfmSetPgSize::showValues(const PageSetupValues &v)
{
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    // The given printer is selected only if it is installed; otherwise the system default is
    // looked for. If that is not in the list either, no item becomes current, and the paper and
    // bin lists are built for an empty printer name.
    const QString current = !v.printerName.isEmpty() && printers.contains(v.printerName)
                                ? v.printerName
                                : QPrinterInfo::defaultPrinterName();
    for (const QString &p : printers) {
        auto *item = new QListWidgetItem(QIcon(printerIcon()), p, m_PPLB1);
        if (p == current)
            m_PPLB1->setCurrentItem(item);
    }
    // With no printers, a placeholder line is shown that cannot be selected. values then falls
    // back to the printer name the dialog was given.
    if (printers.isEmpty()) {
        auto *none = new QListWidgetItem(QStringLiteral("（没有安装打印机）"), m_PPLB1);
        none->setFlags(Qt::NoItemFlags);
    }
    m_PPCB1->setChecked(v.ownPrinter);
    m_PPCB2->setChecked(v.twoPass);
    m_PPCB3->setChecked(v.directPrint);
    m_PPCB4->setChecked(v.noTableLines);
    m_PPE1->setText(v.name);
    m_PPE2->setText(v.author);
    m_PPE3->setText(v.versionMajor);
    m_PPE4->setText(v.versionMinor);
    m_PPE5->setText(v.versionRelease);
    m_PPE6->setText(v.versionBuild);
    m_PPM1->setPlainText(v.comment);
    m_LM1->setText(timeText(v.created));
    m_LM2->setText(timeText(v.modified));
    m_RB1->setChecked(v.portrait);
    m_RB2->setChecked(!v.portrait);
    // The box shows the last accepted unlimited-height choice, not anything from v.
    m_CB2->setChecked(g_unlimitedHeight);
    // Width and height text that does not parse counts as 0. The paper code and this size go to
    // fillPapers so it can select the matching entry in the printer's list.
    const QSizeF customSize(parseMillimetres(v.widthText).value_or(0), parseMillimetres(v.heightText).value_or(0));
    // fillPapers runs before the width and height fields are filled, and ComB1Click at the end may
    // then overwrite them with the selected entry's own size.
    fillPapers(m_PPLB1->currentItem() ? m_PPLB1->currentItem()->text() : QString(), v.paperCode, customSize);
    m_E1->setText(v.widthText);
    m_E2->setText(v.heightText);
    fillBins(m_PPLB1->currentItem() ? m_PPLB1->currentItem()->text() : QString(), v.bin);
    m_E3->setText(v.marginLeftText);
    m_E4->setText(v.marginTopText);
    m_E5->setText(v.marginRightText);
    m_E6->setText(v.marginBottomText);
    m_CB5->setChecked(v.stretchToPrintArea);
    m_CB1->setChecked(v.printToPrevious);
    m_Edit1->setText(v.columnsText);
    m_E7->setText(v.gapText);
    // The handlers are run by hand because signals are not connected yet. They show the matching
    // orientation picture and set the size fields' text and enabled state for the selected paper.
    RB1Click();
    ComB1Click();
    m_ComB1->view()->setMinimumWidth(200);
}

void TfmSetPgSize::connectControls()
{
    connect(m_PPLB1, &QListWidget::itemClicked, this, [this] { PPLB1Click(); });
    // activated fires only on a user's choice, not on the setCurrentIndex calls in fillPapers, so
    // refilling the list does not loop back here.
    connect(m_ComB1, &QComboBox::activated, this, [this] { ComB1Click(); });
    // toggled fires for RB1 both when it gets the check and when RB2 takes it, so one connection
    // covers both buttons.
    connect(m_RB1, &QRadioButton::toggled, this, [this] { RB1Click(); });
    connect(m_SB1, &QToolButton::clicked, this, [this] { SB1Click(); });
    connect(m_SB2, &QToolButton::clicked, this, [this] { SB2Click(); });
    // OK goes through the overridden accept, which can keep the dialog open.
    connect(m_button1, &QPushButton::clicked, this, &TfmSetPgSize::accept);
    connect(m_button2, &QPushButton::clicked, this, &TfmSetPgSize::reject);
}

void TfmSetPgSize::Localize()
{
    setWindowTitle(QStringLiteral("页面设置"));
    m_prop->setTabText(0, QStringLiteral("一般"));
    m_prop->setTabText(1, QStringLiteral("文档信息"));
    m_pageControl1->setTabText(0, QStringLiteral("纸张"));
    m_pageControl1->setTabText(1, QStringLiteral("源"));
    m_pageControl1->setTabText(2, QStringLiteral("边界"));
    m_pageControl1->setTabText(3, QStringLiteral("选项"));
}

void TfmSetPgSize::fillPapers(const QString &printerName, int code, QSizeF size)
{
    // The list is rebuilt from paperChoices for this printer. m_papers is kept index for index
    // with the combo's entries, which ComB1Click, PPLB1Click and values rely on.
    m_papers = paperChoices(printerName);
    m_ComB1->clear();
    for (const PaperChoice &p : m_papers)
        m_ComB1->addItem(p.name);
    m_ComB1->setCurrentIndex(paperChoiceIndex(m_papers, code, size));
}

void TfmSetPgSize::fillBins(const QString &printerName, int code)
{
    // The code is passed to binChoices as well. m_bins stays in step with BinList's entries by
    // index, and the first entry is selected when no bin carries the code.
    m_bins = binChoices(printerName, code);
    m_BinList->clear();
    int selected = 0;
    for (std::size_t i = 0; i < m_bins.size(); ++i) {
        m_BinList->addItem(m_bins[i].name);
        if (m_bins[i].code == code)
            selected = static_cast<int>(i);
    }
    m_BinList->setCurrentIndex(selected);
}

void TfmSetPgSize::PPLB1Click()
{
    // Only the lists follow the printer; which printer the process uses is
    // not changed here (the choice is stored in the template on OK).
    const QListWidgetItem *item = m_PPLB1->currentItem();
    const QString printer = item ? item->text() : QString();
    // The paper now selected is carried to the new printer's list by its code and size; an index
    // out of range yields a default PaperChoice.
    const int i = m_ComB1->currentIndex();
    const PaperChoice keep = i >= 0 && i < static_cast<int>(m_papers.size()) ? m_papers[static_cast<std::size_t>(i)]
                                                                             : PaperChoice{};
    QSizeF size = keep.size;
    // For an editable custom size the entry holds no size, so the typed width and height are used.
    // For example, 80 and 200 in the fields pass QSizeF(80, 200) on.
    if (keep.code == report::kPaperCustom && keep.size.isEmpty())
        size = QSizeF(parseMillimetres(m_E1->text()).value_or(0), parseMillimetres(m_E2->text()).value_or(0));
    fillPapers(printer, keep.code, size);
    // The bin is carried over by its code too, with 0 when none is selected.
    const int bin = m_BinList->currentIndex() >= 0 ? m_bins[static_cast<std::size_t>(m_BinList->currentIndex())].code : 0;
    fillBins(printer, bin);
    // Refreshes the size fields for whatever entry fillPapers selected in the new list.
    ComB1Click();
}

void TfmSetPgSize::ComB1Click()
{
    const int i = m_ComB1->currentIndex();
    // With an empty list or no selection, the fields stay as they are.
    if (i < 0 || i >= static_cast<int>(m_papers.size()))
        return;
    const PaperChoice &p = m_papers[static_cast<std::size_t>(i)];
    const bool custom = p.code == report::kPaperCustom;
    // A printer size without a code of its own is stored as a custom size.
    const bool editable = custom && p.size.isEmpty();
    // A custom entry with its own size, say 210 × 297, writes those numbers into the fields and
    // leaves them disabled. Only a custom entry without a size can be typed into. Standard papers
    // keep whatever the fields held but disable them.
    if (custom && !p.size.isEmpty()) {
        m_E1->setText(formatMillimetres(p.size.width()));
        m_E2->setText(formatMillimetres(p.size.height()));
    }
    for (QWidget *w : {static_cast<QWidget *>(m_label1), static_cast<QWidget *>(m_label2),
                       static_cast<QWidget *>(m_E1), static_cast<QWidget *>(m_E2)})
        w->setEnabled(editable);
}

void TfmSetPgSize::RB1Click()
{
    // The two pictures share a grid cell, so exactly one is visible at a time.
    m_imgPortrait->setVisible(m_RB1->isChecked());
    m_imgLandScape->setVisible(!m_RB1->isChecked());
}

void TfmSetPgSize::SB1Click()
{
    bool ok = false;
    // The text is trimmed before parsing, and text that is not an integer restarts the count at 1.
    const int n = m_Edit1->text().trimmed().toInt(&ok);
    // For example, "3" becomes "4", but a count already at kMaxColumns stays there.
    m_Edit1->setText(QString::number(ok ? std::min(n + 1, kMaxColumns) : 1));
}

void TfmSetPgSize::SB2Click()
{
    bool ok = false;
    // The text is trimmed and parsed as in SB1Click. Text that does not parse, such as an empty
    // field, is set to kMinColumns instead of being decremented.
    const int n = m_Edit1->text().trimmed().toInt(&ok);
    // A template has at least one column.
    m_Edit1->setText(QString::number(ok ? std::max(n - 1, kMinColumns) : kMinColumns));
}

QLineEdit *TfmSetPgSize::edit(const QString &name) const
{
    // findChild searches every descendant by the object name that named gave the field. A name
    // with no such line edit yields null, and accept then marks nothing for it.
    return findChild<QLineEdit *>(name);
}

PageSetupValues TfmSetPgSize::values() const
{
    // Starting from the values the dialog was given carries over every field the dialog does not
    // show.
    PageSetupValues v = m_initial;
    const QListWidgetItem *item = m_PPLB1->currentItem();
    // The placeholder line shown without printers has no flags, so it never replaces the given
    // printer name.
    v.printerName = item && (item->flags() & Qt::ItemIsEnabled) ? item->text() : m_initial.printerName;
    v.ownPrinter = m_PPCB1->isChecked();
    v.twoPass = m_PPCB2->isChecked();
    v.directPrint = m_PPCB3->isChecked();
    v.noTableLines = m_PPCB4->isChecked();
    v.name = m_PPE1->text();
    v.author = m_PPE2->text();
    v.versionMajor = m_PPE3->text();
    v.versionMinor = m_PPE4->text();
    v.versionRelease = m_PPE5->text();
    v.versionBuild = m_PPE6->text();
    v.comment = m_PPM1->toPlainText();
    v.portrait = m_RB1->isChecked();
    const int paper = m_ComB1->currentIndex();
    // With no paper selected, the given code is kept; the bin below is handled the same way.
    v.paperCode = paper >= 0 ? m_papers[static_cast<std::size_t>(paper)].code : m_initial.paperCode;
    // Sizes, margins, columns and gap are returned as typed, unparsed; accept checks them through
    // validatePageSetup.
    v.widthText = m_E1->text();
    v.heightText = m_E2->text();
    const int bin = m_BinList->currentIndex();
    v.bin = bin >= 0 ? m_bins[static_cast<std::size_t>(bin)].code : m_initial.bin;
    v.marginLeftText = m_E3->text();
    v.marginTopText = m_E4->text();
    v.marginRightText = m_E5->text();
    v.marginBottomText = m_E6->text();
    v.stretchToPrintArea = m_CB5->isChecked();
    v.printToPrevious = m_CB1->isChecked();
    v.columnsText = m_Edit1->text();
    v.gapText = m_E7->text();
    return v;
}

void TfmSetPgSize::accept()
{
    // The check sees the template when the dialog was given one, so it can also weigh the setup
    // against that template.
    const std::vector<FieldProblem> problems = validatePageSetup(values(), m_template ? &*m_template : nullptr);
    // Marks left by an earlier failed OK are cleared first, so only the current problems stay
    // marked.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->setStyleSheet(QString());
    if (!problems.empty()) {
        // Every field with a problem is marked, but only the first problem's message is shown and
        // only its field is focused.
        for (const FieldProblem &p : problems) {
            if (QLineEdit *e = edit(p.control))
                e->setStyleSheet(QStringLiteral("border: 1px solid #c0392b; background: #fdecea"));
        }
        m_lblError->setText(problems.front().message);
        if (QLineEdit *e = edit(problems.front().control)) {
            // Show the tab that holds the field first.
            for (int i = 0; i < m_pageControl1->count(); ++i) {
                if (m_pageControl1->widget(i)->isAncestorOf(e))
                    m_pageControl1->setCurrentIndex(i);
            }
            e->setFocus();
            e->selectAll();
        }
        // Returning without calling QDialog::accept keeps the dialog open, with exec still
        // running.
        return;
    }
    m_lblError->clear();
    // The unlimited-height choice is stored only here, so Cancel leaves the remembered value as it
    // was.
    g_unlimitedHeight = m_CB2->isChecked();
    QDialog::accept();
}

bool TfmSetPgSize::rememberedUnlimitedHeight()
{
    // False until an OK in this process has stored a choice.
    return g_unlimitedHeight;
}

bool runPageSetup(const QString &fileName, QWidget *parent)
{
    // A file that cannot be read throws before any dialog is shown.
    report::ReportTemplate tpl = report::readTemplateFile(fileName);
    // The dialog gets its own copy of the template for its checks, so tpl itself changes only
    // after OK. With no parent given, the active window becomes the parent.
    TfmSetPgSize dialog(readPageSetup(tpl), parent ? parent : QApplication::activeWindow(), tpl);
    // Cancel returns here, before anything is written.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog's values are applied to the template read above, with the current time passed
    // along.
    applyPageSetup(tpl, dialog.values(), QDateTime::currentDateTime());
    // The changed template is serialised and handed to replaceTemplateFile, which replaces the
    // file on disk.
    report::replaceTemplateFile(report::writeTemplate(tpl), fileName);
    return true;
}

} // namespace tallyon::pagewell
