// Layout and buttons of the confirmation overlay.
#include "tfrconfirm.h"

#include "imagebutton.h"
#include "shellevents.h"
#include "shellfonts.h"

#include <QLabel>

namespace tallyon {

// The callback is moved into the frame; the label's geometry is set later by layoutQuestion.
TfrConfirm::TfrConfirm(QObject *host, ConfirmCallback onOk, QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_onOk(std::move(onOk))
{
    setObjectName(QStringLiteral("frConfirm"));
    setTextColor(this, QColor(0, 89, 132));

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setFont(verdanaFont(16));
    setTextColor(m_label, Qt::red);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Every button is 76 x 32 at y 98; OK at x 68 ends at 144, leaving a 5 px gap before Cancel at
    // x 149.
    auto makeButton = [this](const char *name, const QString &caption, int tag, int x, const char *icon) {
        auto *b = new ImageButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setTag(tag);
        b->setGeometry(x, 98, 76, 32);
        b->setFont(verdanaFont(15, true));
        b->setImage(QString::fromLatin1(icon), QSize(16, 16));
        b->setTextColors(Qt::white, QColor(0, 255, 255));
        return b;
    };
    m_ok = makeButton("PNGButton2", QStringLiteral("确定"), 1, 68, ":/icons/ok.svg");
    m_ok->setFaceColors(QColor(0, 89, 132), QColor(0, 112, 166));
    m_cancel = makeButton("PNGButton1", QStringLiteral("取消"), 2, 149, ":/icons/cancel.svg");
    m_cancel->setFaceColors(QColor(143, 143, 143), QColor(120, 120, 120));
    connect(m_ok, &QAbstractButton::clicked, this, &TfrConfirm::PNGButton2Click);
    connect(m_cancel, &QAbstractButton::clicked, this, &TfrConfirm::PNGButton1Click);

    // Dragging the question or the frame moves the overlay panel.
    addDragHandle(this, true);
    // With dragParent, both the frame and its label move the overlay panel, not the main window.
    addDragHandle(m_label, true);
}

void TfrConfirm::setQuestion(const QString &text)
{
    m_label->setText(text);
    // The label's height depends on its text, so the layout is redone after each change.
    layoutQuestion();
}

void TfrConfirm::layoutQuestion()
{
    // Aligned to the top: as wide as the frame, as high as the text needs.
    const int h = m_label->heightForWidth(width());
    // A non-positive heightForWidth means no wrapped height is available, so the size hint's
    // height is used instead.
    m_label->setGeometry(0, 0, width(), h > 0 ? h : m_label->sizeHint().height());
}

void TfrConfirm::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    // A change of width changes the wrapping, so the question is laid out again.
    layoutQuestion();
}

void TfrConfirm::PNGButton2Click()
{
    // The handler runs before the close is requested, and because that close is posted, the frame
    // is still alive while the handler runs.
    m_onOk(m_ok);
    btCloseClick();
}

void TfrConfirm::PNGButton1Click()
{
    btCloseClick();
}

} // namespace tallyon
