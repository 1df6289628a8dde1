// The question asked before unsaved changes would be lost: 保存 / 不保存 /
// 取消, shown as an overlay of the main window, and the main window's check
// of its editors before it closes.
#pragma once

#include "overlaygeometry.h"
#include "tfrbase.h"

#include <QString>

#include <functional>

class QLabel;

namespace tallyon {

class ImageButton;
class Navigator;

enum class SaveAnswer {
    Save,    ///< 保存: store the changes, then go on
    Discard, ///< 不保存: drop the changes, then go on
    Cancel,  ///< 取消: stay where the user was
};

/// A screen holding edits that are not stored yet (the card editor, the
/// bill editor). The main window asks every such screen before it closes.
class UnsavedWork {
public:
    virtual ~UnsavedWork() = default;
    /// Whether closing now would lose something the user typed.
    virtual bool hasUnsavedWork() const = 0;
    /// Stores the edits as the screen's 保存 does; true when nothing unsaved
    /// is left (false also while the screen's own save question is open).
    virtual bool saveUnsavedWork() = 0;
};

/// The overlay: the question in Label1 and the buttons btnSaveChanges
/// "保存", btnDiscardChanges "不保存", btnCancelClose "取消". A button calls
/// the answer once, then asks the host to close the overlay.
class TfrSaveQuestion : public TfrBase {
    Q_OBJECT
public:
    /// navigation: where the overlay shows (its host closes it).
    TfrSaveQuestion(Navigator &navigation, const QString &question, std::function<void(SaveAnswer)> answer,
                    QWidget *parentPanel);

    static constexpr OverlayGeometry overlayGeometry() { return {380, 200, 22, 30}; }

    QString question() const;
    void answer(SaveAnswer answer);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Navigator &m_navigation;
    QLabel *m_label;
    std::function<void(SaveAnswer)> m_answer;
};

/// Asks question with 保存 / 不保存 / 取消 as an overlay of navigation and
/// calls answer with the choice, unless guard is gone by then. Without a
/// main window a message box with the same buttons asks.
void askToSaveChanges(Navigator &navigation, const QString &question, QObject *guard,
                      std::function<void(SaveAnswer)> answer);

/// The close button of an editor: closes frame at once when work has
/// nothing unsaved; otherwise asks question: 保存 stores and closes when
/// the store succeeded, 不保存 closes (the editor drops its edits), 取消
/// keeps the editor open.
void closeAfterSaveQuestion(Navigator &navigation, TfrBase *frame, UnsavedWork *work, const QString &question);

/// The main window's close event: true when the window may close now (no
/// screen below window holds unsaved work, or the user already answered).
/// Otherwise the question is asked and false returned; 保存 stores every
/// such screen and closes the window when all succeeded, 不保存 closes it,
/// 取消 keeps it open.
bool mayCloseWindow(Navigator &navigation, QWidget *window);

} // namespace tallyon
