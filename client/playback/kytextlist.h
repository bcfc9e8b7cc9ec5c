#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QTableWidget;

namespace Ui {
class KYTextList;
}

// The live text-in lines of one site: a small window that stays on top and
// keeps the newest lines, numbered from 1 for as long as it lives.
class KYTextList : public QDialog
{
    Q_OBJECT

public:
    // The window lists at most this many lines.
    static constexpr int kMaxRows = 101;

    KYTextList(QString uuid, QWidget *parent);
    ~KYTextList() override;

    QString uuid() const { return m_uuid; }
    QTableWidget *table() const;
    int rowCounter() const { return m_rowCounter; }

    // Appends a line: its time text, zero-based channel and the first
    // `length` bytes of `text`, read as Latin-1 up to a NUL, every CR shown
    // as a line break.
    void addTextIn(const QString &time, int channel, int length, const QByteArray &text);

    // The line as the "Text" cell shows it.
    static QString lineText(int length, const QByteArray &text);

    Ui::KYTextList *form;

private:
    QString m_uuid;
    int m_rowCounter = 0;
};
