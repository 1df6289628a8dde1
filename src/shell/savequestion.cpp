// The save question overlay and the checks before closing.
#include "savequestion.h"

#include "imagebutton.h"
#include "navigator.h"
#include "shellfonts.h"
#include "tallyonapplication.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace tallyon {

namespace {

// mayCloseWindow sets this window property once the user has answered. The close that the answer
// triggers then passes straight through instead of asking again.
constexpr const char *kCloseAnswered = "tallyonCloseAnswered";

// The buttons sit in one row at y 112, each 96 by 34. With x at 14, 120 and 226 they are 10 pixels
// apart.
ImageButton *makeButton(QWidget *parent, const char *name, const QString &caption, int x, const QColor &face,
                        const QColor &hot)
{
    auto *b = new ImageButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setGeometry(x, 112, 96, 34);
    b->setFont(verdanaFont(15, true));
    b->setTextColors(Qt::white, QColor(0, 255, 255));
    b->setFaceColors(face, hot);
    return b;
}

/// The screens below window that hold unsaved work.
std::vector<UnsavedWork *> unsavedScreens(QWidget *window)
{
    // findChildren searches every descendant widget, not only the direct children. Only widgets
    // that implement UnsavedWork and currently report unsaved work are kept.
    std::vector<UnsavedWork *> found;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (auto *work = dynamic_cast<UnsavedWork *>(w); work && work->hasUnsavedWork())
            found.push_back(work);
    return found;
}

} // namespace

// The overlay is built on the navigator's overlay host. The label and the three buttons are
// children of this frame. Both the frame and the label get drag handles, so either can be used to
// move the overlay.
TfrSaveQuestion::TfrSaveQuestion(Navigator &navigation, const QString &question,
                                 std::function<void(SaveAnswer)> answer, QWidget *parentPanel)
    : TfrBase(navigation.overlayHost(), parentPanel), m_navigation(navigation), m_label(new QLabel(question, this)),
      m_answer(std::move(answer))
{
    setObjectName(QStringLiteral("frSaveQuestion"));
    setTextColor(this, QColor(0, 89, 132));
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setFont(verdanaFont(16));
    setTextColor(m_label, Qt::red);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *save = makeButton(this, "btnSaveChanges", QStringLiteral("保存"), 14, QColor(0, 89, 132), QColor(0, 112, 166));
    auto *discard = makeButton(this, "btnDiscardChanges", QStringLiteral("不保存"), 120, QColor(190, 70, 50),
                               QColor(210, 90, 70));
    auto *cancel = makeButton(this, "btnCancelClose", QStringLiteral("取消"), 226, QColor(143, 143, 143),
                              QColor(120, 120, 120));
    connect(save, &QAbstractButton::clicked, this, [this] { this->answer(SaveAnswer::Save); });
    connect(discard, &QAbstractButton::clicked, this, [this] { this->answer(SaveAnswer::Discard); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { this->answer(SaveAnswer::Cancel); });
    addDragHandle(this, true);
    addDragHandle(m_label, true);
}

QString TfrSaveQuestion::question() const
{
    return m_label->text();
}

void TfrSaveQuestion::answer(SaveAnswer choice)
{
    // Once: the overlay closes after its first answer, unless the answer
    // opened another overlay (a bill's own save question), which the main
    // window's close request would hide.
    std::function<void(SaveAnswer)> call = std::move(m_answer);
    // A moved-from std::function is left in an unspecified state. Clearing it explicitly makes
    // sure a second click calls nothing.
    m_answer = nullptr;
    if (call)
        call(choice);
    if (m_navigation.currentOverlay() == this)
        btCloseClick();
}

void TfrSaveQuestion::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    // The label takes the full width and the top 100 pixels, which keeps it clear of the button
    // row at y 112.
    m_label->setGeometry(0, 0, width(), 100);
}

void askToSaveChanges(Navigator &navigation, const QString &question, QObject *guard,
                      std::function<void(SaveAnswer)> answer)
{
    // The QPointer becomes null when guard is destroyed, so an answer that arrives after the frame
    // or window is gone is dropped.
    QPointer<QObject> alive(guard);
    auto guarded = [alive, answer = std::move(answer)](SaveAnswer a) {
        if (alive && answer)
            answer(a);
    };
    // With an overlay host this returns at once and the answer comes later from a button. Without
    // one, exec below blocks and the answer is given before the function returns.
    if (navigation.overlayHost()) {
        navigation.openOverlay<TfrSaveQuestion>(
            [&](QWidget *panel) { return new TfrSaveQuestion(navigation, question, guarded, panel); });
        return;
    }
    QMessageBox box(QMessageBox::Question, applicationTitle(), question);
    QPushButton *save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape, and any way of closing the box other than the two buttons, maps to Cancel.
    guarded(box.clickedButton() == save ? SaveAnswer::Save
            : box.clickedButton() == discard ? SaveAnswer::Discard
                                               : SaveAnswer::Cancel);
}

void closeAfterSaveQuestion(Navigator &navigation, TfrBase *frame, UnsavedWork *work, const QString &question)
{
    // With nothing unsaved the frame closes without a question.
    if (!work->hasUnsavedWork()) {
        frame->btCloseClick();
        return;
    }
    // frame is the guard, so the answer only runs while the frame still exists.
    askToSaveChanges(navigation, question, frame, [frame, work](SaveAnswer a) {
        switch (a) {
        case SaveAnswer::Save:
            // When the save fails, the editor stays open and the user can try again.
            if (work->saveUnsavedWork())
                frame->btCloseClick();
            break;
        case SaveAnswer::Discard: frame->btCloseClick(); break;
        case SaveAnswer::Cancel: break;
        }
    });
}

bool mayCloseWindow(Navigator &navigation, QWidget *window)
{
    // The property is set only after an answer, so the close that answer starts is let through.
    if (window->property(kCloseAnswered).toBool() || unsavedScreens(window).empty())
        return true;
    const QString question = QStringLiteral("还有未保存的修改，关闭程序前要保存吗?");
    askToSaveChanges(navigation, question, window, [window](SaveAnswer a) {
        if (a == SaveAnswer::Cancel)
            return;
        if (a == SaveAnswer::Save) {
            bool all = true;
            // saveUnsavedWork is called before the && test, so every screen is saved even after
            // one has failed. all ends up true only if every save succeeded.
            for (UnsavedWork *work : unsavedScreens(window))
                all = work->saveUnsavedWork() && all;
            if (!all)
                return; // the screen that could not store says why
        }
        // The property is set before the deferred close so that mayCloseWindow lets that close
        // through. The zero-delay timer waits until this answer and the overlay's own closing have
        // returned. A refused close clears the property, so the next close asks again.
        window->setProperty(kCloseAnswered, true);
        QTimer::singleShot(0, window, [window] {
            if (!window->close())
                window->setProperty(kCloseAnswered, false);
        });
    });
    // False tells the close event to be ignored for now, while the question waits for its answer.
    return false;
}

} // namespace tallyon
