// Fixture of the widget tests: a shown, active window holding a grid
// "DBGrid1" over 20 members with the member columns.
#pragma once

#include "gridtestdata.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyon::test {

class GridWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(720, 420);
        grid = new DataGrid(&window);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        grid->setGeometry(0, 0, 720, 420);
        cds.loadPacket(memberPacket(20));
        grid->setDataSet(&cds);
        addColumns(*grid, memberColumns());
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QCoreApplication::processEvents();
    }

    QModelIndex at(int row, int column) const { return grid->model()->index(row, column); }
    QString shown(int row, int column) const { return grid->dataModel()->displayText(row, column); }
    /// Selects the rectangle of cells from (r1, c1) to (r2, c2).
    void selectCells(int r1, int c1, int r2, int c2)
    {
        grid->selectionModel()->select(QItemSelection(at(r1, c1), at(r2, c2)), QItemSelectionModel::ClearAndSelect);
    }

    ClientDataSet cds; // outlives the grid, as a screen's dataset must
    QWidget window;
    DataGrid *grid = nullptr;
};

} // namespace tallyon::test
