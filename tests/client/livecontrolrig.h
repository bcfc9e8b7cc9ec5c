#pragma once

// A logged-in main window over emulated units, for the tests of the live
// tile controls: the site list names each unit with its type, relay count
// and camera names; cameras are put on tiles as the live road does, and a
// test waits for a tile's first decoded picture.
#include "accountfixture.h"

#include "client/capture/zarimcapture.h"
#include "client/clientglobals.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/shell/cpuloadwatch.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "tests/support/dialogactions.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/modalanswer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileDialog>
#include <QPrintDialog>
#include <QStringList>
#include <QTextEdit>
#include <QTest>

#include <functional>

struct RigUnit
{
    QByteArray uuid;
    QByteArray name;
    int type = KY_UNIT_TYPE_DVR;
    quint16 port = 0;
    QStringList cameraNames;
    int relays = 4;
    // What the unit reports (the emulator's --unit-mac).
    QByteArray mac = EmulatorProcess::kDefaultUnitMac;
};

// The units as the program knows them after a first connection: their own
// MAC addresses, so none announces itself as a changed site (the modeless box
// "The %1 Site is changed.", up until answered, so whichever test's answers
// come next would take it), and neutral colours.
inline QByteArray rigSiteList(const QList<RigUnit> &units)
{
    const QByteArray credential = QByteArray("admin").toBase64();
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><siteinfo><folder name=\"Emulated\">";
    for (const RigUnit &unit : units) {
        xml += "<unit uuid=\"" + unit.uuid + "\" name=\"" + unit.name + "\" type=\"" + QByteArray::number(unit.type) +
               "\" mac=\"" + unit.mac + "\" camera=\"" + QByteArray::number(unit.cameraNames.size()) +
               "\" sensor=\"4\" relay=\"" + QByteArray::number(unit.relays) + "\" audio=\"1\" ip=\"127.0.0.1\" port=\"" +
               QByteArray::number(unit.port) + "\" id=\"" + credential + "\" pw=\"" + credential + "\">";
        for (const QString &camera : unit.cameraNames)
            xml += "<device name=\"" + camera.toUtf8() + "\" saturation=\"0\"/>";
        xml += "</unit>";
    }
    return xml + "</folder></siteinfo>";
}

// The main window logged in as "admin" on the test's home, with the site
// list written first; null after a failed QVERIFY.
class LiveControlRig
{
public:
    ~LiveControlRig() { stop(); }

    bool start(const QList<RigUnit> &units)
    {
        QApplication::setQuitOnLastWindowClosed(false);
        m_units = units;
        if (!writeAccountFile(QDir::homePath(), QStringLiteral("admin"), QString(), QStringLiteral("0")))
            return false;
        accounts = new KYAccountManager(QDir::homePath(), QDir::homePath());
        g_accountManager = accounts;
        accounts->currentUser = 0;
        accounts->currentUserName = QStringLiteral("admin");
        const QString folder = KYUserDataFolder::path(QDir::homePath(), QStringLiteral("admin"));
        QDir().mkpath(folder);
        // The sub window stays closed: the tests use the main live window.
        if (!writeOptionsWithoutSubWindow(QDir::homePath(), QStringLiteral("admin")))
            return false;
        QFile list(folder + QStringLiteral("/remotesite.xml"));
        if (!list.open(QIODevice::WriteOnly) || list.write(rigSiteList(units)) <= 0)
            return false;
        list.close();
        sitePath = list.fileName();

        window = new MainWindow;
        g_mainWindow = window;
        // Which units' device information the connect-all phase ended without.
        QObject::connect(window->siteManager, &KYSiteManager::sigInitConnectionFinished, window, [this] {
            lateUnits.clear();
            for (const RigUnit &unit : std::as_const(m_units)) {
                const siteInfo *s = site(unit.uuid);
                if (s && !hasDeviceInfo(*s))
                    lateUnits << unit.uuid;
            }
        });
        // A busy machine must not lower the stream level in the middle of a test.
        window->startCpuWatch(new CpuLoadWatch(QDir::homePath() + QStringLiteral("/no-such-stat")));
        window->initLiveSubWindow();
        window->resize(1280, 960);
        window->show();
        return true;
    }

    // Waits until every unit logged in and shows its camera items, and the
    // connect-all phase has ended: a test acts on a settled start, however
    // late the units' device information came.
    bool waitForUnits(int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            bool all = window && window->initMainDone && !window->siteManager->isWaiting();
            for (const RigUnit &unit : m_units) {
                const siteInfo *s = all ? site(unit.uuid) : nullptr;
                all = all && s && hasDeviceInfo(*s) && s->channelItems[unit.cameraNames.size() - 1];
            }
            if (all)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    void stop()
    {
        if (window) {
            window->mainAllClose();
            delete window;
            window = nullptr;
            g_mainWindow = nullptr;
        }
        g_accountManager = nullptr;
        delete accounts;
        accounts = nullptr;
    }

    siteInfo *site(const QByteArray &uuid) const { return window->siteManager->findSite(QString::fromLatin1(uuid)); }
    VideoWindow *live() const { return g_videoWindows[VIDEO_WINDOW_MAIN]; }

    // Puts the camera on the main live window's tile, selects the tile and
    // waits for its view to connect and show a picture. Null when that did
    // not come.
    ZarimCanvas *showCamera(const QByteArray &uuid, int channel, int position, int ms = 60000)
    {
        siteInfo *s = site(uuid);
        if (!s || !s->channelItems[channel])
            return nullptr;
        ZarimCanvas *tile = live()->canvasAt(position);
        window->releaseCanvas(tile, nullptr);
        window->assignCanvas(tile, s, channel);
        live()->canvasSelected(position);
        QElapsedTimer timer;
        timer.start();
        QImage picture;
        while (timer.elapsed() < ms) {
            if (tile->isConnected() && tile->getLastImage(&picture))
                return tile;
            QTest::qWait(50);
        }
        return nullptr;
    }

    // The emulator's device information names a firmware version.
    static bool hasDeviceInfo(const siteInfo &s) { return s.swVer != 0; }

    KYAccountManager *accounts = nullptr;
    MainWindow *window = nullptr;
    QString sitePath;
    // The units whose device information came after the connect-all phase
    // ended (it ran out of time first).
    QList<QByteArray> lateUnits;

private:
    QList<RigUnit> m_units;
};

// The JSON lines an emulator wrote to its control log since `from` lines.
inline QList<QJsonObject> controlLog(const QString &path, int from = 0)
{
    QList<QJsonObject> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    int line = 0;
    while (!file.atEnd()) {
        const QByteArray text = file.readLine().trimmed();
        if (text.isEmpty() || line++ < from)
            continue;
        entries.append(QJsonDocument::fromJson(text).object());
    }
    return entries;
}

inline int controlLogLines(const QString &path)
{
    return controlLog(path).size();
}

// The log's entries of one request kind ("ptz", "relay", "mic", "talk").
inline QList<QJsonObject> requestsOf(const QList<QJsonObject> &entries, const QString &request)
{
    QList<QJsonObject> chosen;
    for (const QJsonObject &entry : entries) {
        if (entry.value(QStringLiteral("request")).toString() == request)
            chosen.append(entry);
    }
    return chosen;
}

// What the emulator rejected of the live control requests (PTZ, relays,
// talk, talk frames) and of the listening opens.
inline QStringList controlRejects(const QString &emulatorLog)
{
    QStringList rejected;
    for (const QString &line : emulatorLog.split(QLatin1Char('\n'))) {
        for (const char *kind : {"REJECT ptz", "REJECT relay", "REJECT mic", "REJECT talk", "REJECT audio"}) {
            if (line.contains(QLatin1String(kind)))
                rejected << line;
        }
    }
    return rejected;
}

// Answers what the capture commands open, as the operator would: the memo
// dialog (the memo typed, or Cancel for a null one), the file dialog (the
// file), the print dialog (a PDF on a page of the given size) and the
// capture preview (`preview`, which must close it); message boxes get OK
// and their texts are kept.
struct CaptureOperator
{
    QString memo;
    QString file;
    QString pdf;
    QSize page;
    double dpi = 96;
    std::function<void(ZarimCapture *)> preview;
    // What was answered, by class, in order; where the file dialog started.
    QStringList answered;
    QString fileDialogStart;
    ModalAnswer boxes;

    CaptureOperator()
    {
        boxes.setDialogHandler([this](QDialog *dialog) { answer(dialog); });
    }

    QStringList texts() const { return boxes.texts(); }

    void answer(QDialog *dialog)
    {
        const QString name = QString::fromLatin1(dialog->metaObject()->className());
        if (name == QLatin1String("MemoDlg")) {
            answered << name;
            if (memo.isNull()) {
                dialog->reject();
            } else {
                dialog->findChild<QTextEdit *>(QStringLiteral("editMemo"))->setPlainText(memo);
                QMetaObject::invokeMethod(dialog, "onOK");
            }
        } else if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            answered << name;
            fileDialogStart = files->selectedFiles().value(0);
            chooseFile(files, file);
        } else if (auto *print = qobject_cast<QPrintDialog *>(dialog)) {
            answered << name;
            printToPdf(print, pdf, page, dpi);
        } else if (auto *capture = qobject_cast<ZarimCapture *>(dialog)) {
            answered << name;
            if (preview)
                preview(capture);
            capture->close();
        }
        // Anything else (the print dialog's properties) is answered by the
        // step that opened it.
    }
};
