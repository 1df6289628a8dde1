// TfrFindNotes: the catalog tree of items (wxNotes) or member classes
// (wxVIPclass). A double-click on a leaf picks it; the tools panel adds,
// edits, deletes and moves entries and saves the tree in one change set.
#pragma once

#include "tfrbase.h"
#include "tvti1.h"

#include <functional>
#include <memory>

namespace tallyon {

class ProgramContext;
class CatalogTreeView;

/// What the picker does after a pick.
enum class PickMode {
    CloseAfterPick, ///< one pick, then the picker closes (member class)
    StayOpen,       ///< several picks in a row (items of a bill)
};

/// Receives a copy of the picked entry (a leaf; groups are not picked).
using PickHandler = std::function<void(const TVTI1 &entry)>;

class TfrFindNotes : public TfrBase {
    Q_OBJECT
public:
    /// Made by its host (the member editor or the bill editor) on the
    /// host's Panel0; host receives WM_KILLFRAME when the picker closes
    /// (close button, or a pick in CloseAfterPick mode). Reads the tree with
    /// a data service instance of its own; throws DataError when the
    /// catalog cannot be read. onPick may be empty; it is never called once
    /// the picker is being destroyed.
    TfrFindNotes(ProgramContext &context, QObject *host, PickMode mode, PickHandler onPick, Catalog catalog,
                 QWidget *parentPanel);
    ~TfrFindNotes() override;

    Catalog catalog() const { return m_catalog; }
    PickMode pickMode() const { return m_mode; }
    /// The tree holds changes that are not saved yet.
    bool isModified() const;

    /// "删除" confirmed (tag 1 only): deletes the selected entry unless it
    /// has children.
    Q_INVOKABLE void cbClick(QObject *button);
    /// Discarding unsaved changes confirmed (tag 1 only): the picker closes.
    Q_INVOKABLE void cbDiscard(QObject *button);

    /// Closes the picker; with unsaved changes the operator is asked first.
    void requestClose();

private:
    class Impl;
    friend class Impl;
    std::unique_ptr<Impl> d;
    Catalog m_catalog;
    PickMode m_mode;
};

} // namespace tallyon
