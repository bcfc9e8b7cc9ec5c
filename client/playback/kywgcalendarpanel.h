#pragma once

#include "common/playback/kyplaybackcalendar.h"

#include <QString>
#include <QWidget>

// The playback panel's month calendar: 6 week lines of 7 days, Sunday first,
// each day a cell coloured by what the unit recorded that day (grey
// nothing, yellow recorded, green and red the event classes). A click on a
// recorded day selects it. The main window fills the cells.
class KYWGCalendarPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCellWidth = 28;
    static constexpr int kCellHeight = 23;

    explicit KYWGCalendarPanel(QWidget *parent = nullptr);

    void setCellText(int row, int column, const QString &text, bool used);
    void setCellMark(int row, int column, int mark);
    void clearCells();

    QString cellText(int row, int column) const;
    bool cellUsed(int row, int column) const;
    int cellMark(int row, int column) const;
    bool isPressed() const { return m_pressed; }
    // Top-left of a cell's coloured area.
    static QPoint cellOrigin(int row, int column);
    // The fill colour of a mark; invalid for a mark that leaves the cell unfilled.
    static QColor markColour(int mark);

signals:
    void daySelected(int day);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static bool inGrid(int row, int column);
    void retranslate();

    QString m_cellText[KY_CALENDAR_ROWS][KY_CALENDAR_COLUMNS];
    bool m_cellUsed[KY_CALENDAR_ROWS][KY_CALENDAR_COLUMNS] = {};
    signed char m_cellMark[KY_CALENDAR_ROWS][KY_CALENDAR_COLUMNS] = {};
    int m_pressCol = 0;
    int m_pressRow = 0;
    bool m_pressed = false;
};
