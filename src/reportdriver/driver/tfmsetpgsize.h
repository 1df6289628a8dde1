// TfmSetPgSize: the page setup dialog of a template: printer, report
// switches and document properties above; paper, paper source, margins and
// columns below. The values are checked field by field before OK closes it.
#pragma once

#include "pagesetuprules.h"

#include <QDialog>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace tallyon::pagewell {

class TfmSetPgSize : public QDialog {
    Q_OBJECT
public:
    /// Shows values; printers are the installed ones. With tpl (the template
    /// the values are of) OK also refuses a setup that leaves its bands no
    /// room to print.
    explicit TfmSetPgSize(const PageSetupValues &values, QWidget *parent = nullptr,
                          std::optional<report::ReportTemplate> tpl = std::nullopt);

    /// The values as the controls hold them now.
    PageSetupValues values() const;

    /// The unlimited-height box is remembered while the library is loaded.
    static bool rememberedUnlimitedHeight();

public slots:
    /// OK: every field is checked; a bad one keeps the dialog open with its
    /// message, the field marked and focused.
    void accept() override;

private:
    // The dialog is built one section at a time, in the order it shows them.
    QWidget *buildGeneralTab();
    QWidget *buildDocumentTab();
    QWidget *buildPaperTab();
    QWidget *buildSourceTab();
    QWidget *buildMarginsTab();
    QWidget *buildOptionsTab();
    QHBoxLayout *buildButtons();
    void showValues(const PageSetupValues &v);
    void connectControls();
    void Localize();
    void PPLB1Click();
    void ComB1Click();
    void RB1Click();
    void SB1Click();
    void SB2Click();
    void fillPapers(const QString &printerName, int code, QSizeF size);
    void fillBins(const QString &printerName, int code);
    QLineEdit *edit(const QString &name) const;

    PageSetupValues m_initial;
    std::optional<report::ReportTemplate> m_template;
    QTabWidget *m_prop;
    QTabWidget *m_pageControl1;
    QListWidget *m_PPLB1;
    QCheckBox *m_PPCB1, *m_PPCB2, *m_PPCB3, *m_PPCB4;
    QLineEdit *m_PPE1, *m_PPE2, *m_PPE3, *m_PPE4, *m_PPE5, *m_PPE6;
    QPlainTextEdit *m_PPM1;
    QLabel *m_LM1, *m_LM2;
    QComboBox *m_ComB1;
    QLineEdit *m_E1, *m_E2;
    QLabel *m_label1, *m_label2;
    QRadioButton *m_RB1, *m_RB2;
    QLabel *m_imgPortrait, *m_imgLandScape;
    QCheckBox *m_CB2;
    QComboBox *m_BinList;
    QCheckBox *m_CB5, *m_CB1;
    QLineEdit *m_E3, *m_E4, *m_E5, *m_E6, *m_E7, *m_Edit1;
    QToolButton *m_SB1, *m_SB2;
    QLabel *m_lblError;
    QPushButton *m_button1, *m_button2;
    std::vector<PaperChoice> m_papers;
    std::vector<BinChoice> m_bins;
};

/// The whole page setup of a template file: reads it (throws ReportError
/// when it cannot), runs the dialog, and on OK replaces the file safely
/// (report::replaceTemplateFile: read back first, one backup kept) and
/// returns true; Cancel returns false and leaves the file untouched. A
/// failed write throws ReportError and leaves the file as it was.
bool runPageSetup(const QString &fileName, QWidget *parent = nullptr);

} // namespace tallyon::pagewell
