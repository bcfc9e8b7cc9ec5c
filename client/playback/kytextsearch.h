#pragma once

#include "common/playback/zarimresponsetextsearch.h"
#include "common/sites/siteinfo.h"

#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPointer>

class QFont;
class Ui_KYTextSearch;
class ZarimCanvas;

// The "Text Search" window of a playback: searches the text-in lines the
// unit recorded on chosen channels in a time range for one keyword or a
// combination of two, lists at most 100 hits with the matches in red, saves
// them, exports every text-in line of a range to a tab-separated file, and
// moves playback to a hit's time on a double click. Requests and replies go
// through the playback master tile's control thread.
class KYTextSearch : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxHits = 100;
    // A hit's picture shows at most this many lines; the text stays whole in
    // the saved file and the accessible text.
    static constexpr int kMaxDrawnLines = 40;
    static constexpr int kPictureWidthInQ = 1024;
    // The user type of a hit's text item.
    static constexpr int kTextItemType = 1000;

    explicit KYTextSearch(QWidget *parent = nullptr);
    ~KYTextSearch() override;

    Ui_KYTextSearch *form;

    // Binds the dialog to a playback master tile and resets the form for its
    // site; false (nothing changed) without a tile or a site on it.
    bool setCanvas(ZarimCanvas *canvas);

    bool isSearching() const { return m_searching; }
    bool isExporting() const { return m_exporting; }
    int searchId() const { return m_searchId; }
    int hitCount() const { return m_hitCount; }
    int combination() const { return m_combination; }

    // The picture of a hit's text (length = text size): line breaks at CR and
    // LF, the keyword-1 match and a keyword-2 match of at least two bytes in
    // red, at most kMaxDrawnLines lines, each cut at the right edge.
    static QImage hitPicture(const QFont &font, const QByteArray &text, const zarimResponseTextSearch &reply);
    // The text as the table and the files keep it: CR and LF (and, in the
    // files, TAB) as blanks, up to the first NUL.
    static QByteArray flatText(const QByteArray &text, bool forFile);

signals:
    void textSearchTime(long time, bool jumped);
    void sigClosedTextSearch();

public slots:
    void checkDst();
    void selCombination(int sel);
    void doExport();
    void doSearch();
    void saveSearch();
    void resTextSearch(const zarimResponseTextSearch &reply, const QByteArray &text);
    void textSearch(int row, int column);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool channelMask(uint *mask);
    bool readRange(qint64 *from, qint64 *to);
    QString timeText(const zarimResponseTextSearch &reply) const;
    // False when the row was refused because 100 hits are listed.
    bool addResultRow(const zarimResponseTextSearch &reply, const QByteArray &text);
    bool writeExportLine(const zarimResponseTextSearch &reply, const QByteArray &text);
    void endRun();
    void clearRows();
    void warn(const QString &text);

    QPointer<ZarimCanvas> m_canvas;
    siteInfo m_site;
    bool m_searching = false;
    bool m_exporting = false;
    int m_searchId = 0;
    int m_combination = 0;
    int m_hitCount = 0;
    QMutex m_rowsMutex;
    QFile m_exportFile;
    bool m_exportFailed = false;
};
