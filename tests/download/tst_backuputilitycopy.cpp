// The download dialog against the emulator: the device list, the estimate,
// copies into local files compared with what the unit served, the unit's
// own medium, MP4 one channel at a time, file and connection failures, and
// the stop that a close sends.

#include "downloadfixture.h"

#include "client/download/kybackuputility.h"
#include "client/forms/kybackuputilityform.h"
#include "common/unit/kysinglecontrol.h"
#include "tests/sites/filesizelimit.h"
#include "tests/support/modalboxes.h"
#include "tests/support/temporaryhome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Upper bound for the QTRY waits. They return as soon as their condition holds, so a long bound
// costs time only when a check is going to fail.
constexpr int kCopyWaitMs = 30000;

std::unique_ptr<KYBackupUtility> openDialog(DownloadUnit &unit)
{
    // The caller's unique_ptr is the sole owner, as the last arguments pass no parent. The unit
    // must outlive the dialog, which is why the tests declare it first.
    auto d = std::make_unique<KYBackupUtility>(unit.site(), QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"),
                                               false, nullptr, nullptr);
    // With the attribute on, close() would schedule a deletion of its own beside the one by the
    // unique_ptr. Tests also read the dialog after it has closed, for instance isVisible() and
    // connectionThread().
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->show();
    return d;
}

// Channels count from 1 and the boxes from 0, so channel 3 ticks ckBoxCh[2]. Boxes already ticked
// stay ticked.
void checkChannels(KYBackupUtility &d, const QList<int> &channels)
{
    for (int channel : channels)
        d.ui->ckBoxCh[channel - 1]->setChecked(true);
}

// Judges by the button's caption, which reads "Stop" while a copy runs. It also holds before a
// copy has begun, so waiting on it has a meaning only after Start was clicked.
bool idle(const KYBackupUtility &d)
{
    return d.ui->pushButtonStart->text() == QLatin1String("Start");
}

// Gives each medium its own numbers, so that a mix-up of entries shows in a check: i = 15 becomes
// "Writer 16" with ids 115/215 and 4715 MB. Returns the path for the emulator's --disks option.
QString writeDisks(const QString &folder, int count)
{
    QJsonArray disks;
    for (int i = 0; i < count; ++i)
        disks.append(QJsonObject{{"type", 4}, {"id0", 100 + i}, {"id1", 200 + i}, {"name", "DVD"},
                                 {"model", QStringLiteral("Writer %1").arg(i + 1)}, {"size_mb", 4700 + i}});
    QFile file(folder + QStringLiteral("/disks.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(disks).toJson());
    // The return value is built first, then the QFile goes out of scope, which flushes and closes
    // it. The emulator is started after that and finds the whole list.
    return file.fileName();
}

} // namespace

// Each test starts a DownloadUnit of its own, so counts of log lines and the copy number in
// kept(1, ...) don't depend on the tests run before.
class TestBackupUtilityCopy : public QObject
{
    Q_OBJECT

private slots:
    // Seventeen media: the list offers the sixteen the dialog keeps ids for.
    void deviceListAndEstimate()
    {
        // Declared before the unit and so destroyed after it: the disk list stays on disk for as
        // long as the emulator may run.
        QTemporaryDir dir;
        DownloadUnit unit;
        QVERIFY2(unit.start({"--disks", writeDisks(dir.path(), 17), "--estimate-mb", "1234"}).isEmpty(), "emulator");
        auto d = openDialog(unit);
        QTRY_COMPARE_WITH_TIMEOUT(d->ui->comboBoxDevice->count(), 16, kCopyWaitMs);
        // Index 15 is the last of the sixteen. The seventeenth entry written, "Writer 17", has no
        // place in the list.
        QCOMPARE(d->ui->comboBoxDevice->itemText(15), QStringLiteral("Writer 16"));
        QCOMPARE(d->ui->comboBoxDevice->currentIndex(), 0);

        checkChannels(*d, {1});
        d->ui->pushButtonEstimate->click();
        // Checked straight after click(), before the event loop runs again, so the answer can't
        // have replaced the text yet. Start stays disabled until it does.
        QCOMPARE(d->ui->labelEstimate->text(), QStringLiteral(" Estimating...."));
        QVERIFY(!d->ui->pushButtonStart->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(d->ui->labelEstimate->text(), QStringLiteral(" Estimated Data Size  1234MB"),
                                  kCopyWaitMs);
        QVERIFY(d->ui->pushButtonStart->isEnabled());

        d->ui->radioButtonToUnit->click();
        QTRY_COMPARE_WITH_TIMEOUT(d->ui->comboBoxDevice->count(), 16, kCopyWaitMs);
        // The last entry shows that the index leads to the right record: its size is 4700 + 15,
        // hence the 4715MB after the slash in the next estimate.
        d->ui->comboBoxDevice->setCurrentIndex(15);
        d->ui->pushButtonEstimate->click();
        QTRY_COMPARE_WITH_TIMEOUT(d->ui->labelEstimate->text(),
                                  QStringLiteral(" Estimated Data Size  1234MB/4715MB"), kCopyWaitMs);
        d->ui->pushButtonEject->click();
        // The ids in the request must belong to the entry chosen above: 100 + 15 and 200 + 15.
        QTRY_VERIFY_WITH_TIMEOUT(unit.emulator.log().contains(QLatin1String("copy operation 5 type 2 disk 115/215")),
                                 kCopyWaitMs);
        QVERIFY(unit.emulator.log().contains(QLatin1String("estimate")));
        d->close();
    }

    // Three parts, blocks out of order and overlapping: three files, each
    // the unit's part to the byte.
    void copyInThreePartsLandsByteIdentical()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "16384", "--copy-order", "scrambled", "--split-unit", "125"}).isEmpty(),
                 "emulator");
        auto d = openDialog(unit);
        checkChannels(*d, {3});
        const QString target = QDir::home().filePath(QStringLiteral("site.qbv"));
        d->ui->lineEditFilename->setText(target);
        d->ui->ckBoxSplit->setChecked(true);
        d->ui->spinBoxSplit->setValue(0.7);
        d->ui->pushButtonStart->click();
        // Confirms that the copy has begun. Without it the wait on idle() below could pass on a
        // click that did nothing.
        QCOMPARE(d->ui->pushButtonStart->text(), QStringLiteral("Stop"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(*d), kCopyWaitMs);
        QCOMPARE(d->ui->labelStatus->text(), QStringLiteral("Download completed "));
        // The request carries 0.7 as 700, and channel 3 as the bit 1 << 2, which is 0x4.
        QVERIFY(unit.emulator.log().contains(QLatin1String("split 1/700 mask 0x4")));
        const QStringList names{"site.qbv", "site_1.qbv", "site_2.qbv"};
        // The first part keeps the chosen name and later ones get _1, _2 before the extension.
        // kept(1, part) is what the unit served in its first copy, with parts counted from 0.
        // QVERIFY2 names the differing file instead of printing its bytes.
        for (int part = 0; part < names.size(); ++part)
            QVERIFY2(fileBytes(QDir::home().filePath(names.at(part))) == unit.kept(1, part), qPrintable(names.at(part)));
        // Three right files aren't enough: a fourth would mean that the dialog had split once too
        // often.
        QVERIFY(!QFile::exists(QDir::home().filePath(QStringLiteral("site_3.qbv"))));
        QVERIFY(!unit.emulator.log().contains(QLatin1String("REJECT")));
        d->close();
    }

    // A target path longer than the request's 127-byte name field: the unit
    // is sent the path cut to the field, the file keeps the whole path.
    void longLocalPathIsSentCut()
    {
        // The long home folder takes the target past 127 characters. With a shorter path left(127)
        // would return the whole of it and the log check would say nothing about the cut.
        const TemporaryHome home(150);
        QVERIFY(!home.path().isEmpty());
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "16384"}).isEmpty(), "emulator");
        auto d = openDialog(unit);
        checkChannels(*d, {2});
        const QString target = home.path() + QStringLiteral("/site.qbv");
        d->ui->lineEditFilename->setText(target);
        d->ui->pushButtonStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*d), kCopyWaitMs);
        QCOMPARE(d->ui->labelStatus->text(), QStringLiteral("Download completed "));
        QVERIFY(fileBytes(target) == unit.kept(1, 0));
        const QString log = unit.emulator.log();
        // The closing quote right after the 127th character proves that no more of the path was
        // sent. Channel 2 gives the mask 0x2.
        QVERIFY2(log.contains(QLatin1String("name b'") + target.left(127) + QLatin1String("' exe 0 split 0/0 mask 0x2")),
                 qPrintable(log));
        d->close();
    }

    // The disk refuses more: one warning, one stop, the blocks after it dropped.
    void writeErrorStopsOnce()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "16384"}).isEmpty(), "emulator");
        auto d = openDialog(unit);
        checkChannels(*d, {1});
        const QString target = QDir::home().filePath(QStringLiteral("full.qbv"));
        d->ui->lineEditFilename->setText(target);
        ModalBoxes boxes;
        {
            // Room for two blocks of 16384 bytes, so the third write fails. The limit ends with
            // this block, before the results are compared.
            const FileSizeLimit limit(32768);
            QVERIFY(limit.active());
            d->ui->pushButtonStart->click();
            QTRY_VERIFY_WITH_TIMEOUT(idle(*d), kCopyWaitMs);
            // The box is waited for by itself, while the limit still holds, as the Start caption
            // alone doesn't show that the warning has come up.
            QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, kCopyWaitMs);
        }
        QCOMPARE(boxes.seen.first().title, QStringLiteral("File write error"));
        QCOMPARE(boxes.seen.first().text, QStringLiteral("Cannot write %1.").arg(target));
        QTRY_VERIFY(unit.emulator.log().contains(QLatin1String("copy 1 stopped")));
        // Lets the event loop run on, so that a late block could still raise a second warning or
        // send a second stop. The two counts after it must remain 1.
        QTest::qWait(300);
        QCOMPARE(boxes.seen.size(), 1);
        // Operation 4 is the stop request in the emulator's log.
        QCOMPARE(unit.emulator.log().count(QLatin1String("copy operation 4")), 1);
        // What was written before stays.
        QCOMPARE(fileBytes(target), unit.kept(1, 0).left(32768));
        d->close();
    }

    // A dropped connection or a block shorter than it says: the warning, the
    // dialog closes, the part already written stays.
    void lostConnectionKeepsWhatWasWritten_data()
    {
        QTest::addColumn<QString>("fault");
        // The bytes expected in the local file afterwards: 3 * 16384 = 49152 for the dropped
        // connection and 2 * 16384 = 32768 for the bad block.
        QTest::addColumn<int>("written");
        QTest::newRow("drop after 3 blocks") << "drop:3" << 3 * 16384;
        QTest::newRow("short block 2") << "oversize:2" << 2 * 16384;
    }
    void lostConnectionKeepsWhatWasWritten()
    {
        QFETCH(QString, fault);
        QFETCH(int, written);
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "16384", "--copy-fault", fault}).isEmpty(), "emulator");
        auto d = openDialog(unit);
        // Set up before the copy starts, since a spy records only the signals sent after it was
        // created.
        QSignalSpy closed(d.get(), &KYBackupUtility::sigClose);
        checkChannels(*d, {1});
        const QString target = QDir::home().filePath(QStringLiteral("lost.qbv"));
        d->ui->lineEditFilename->setText(target);
        ModalBoxes boxes;
        d->ui->pushButtonStart->click();
        // Waits on the signal and not on idle(), because here the dialog closes itself instead of
        // going back to Start.
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kCopyWaitMs);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Network Error"));
        QCOMPARE(boxes.seen.first().text, QStringLiteral("The network connection has been lost. Try again."));
        QVERIFY(!d->isVisible());
        // Compares with the beginning of what the unit served: the file must be neither emptied
        // nor removed, and must hold nothing of the faulty block.
        QCOMPARE(fileBytes(target), unit.kept(1, 0).left(written));
    }

    // The unit's own medium: statuses only; the dialog shows them and ends
    // the copy as they say.
    void unitMediumEndings_data()
    {
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("status");
        // An empty list passes no --copy-states at all and leaves the emulator to its own course.
        QTest::newRow("completes") << "" << "Download completed ";
        // The middle figure of a state beginning with 3 is shown as the time left: 75 becomes
        // "1minute 15seconds", and 61 in the rows below becomes "1minute 1second", without the
        // plural.
        QTest::newRow("next disk, then done") << "2,8,3:75:40,6" << "Download completed ";
        QTest::newRow("error 0x104") << "2,3:61:10,0:0:0:0x104" << "Not Enough Space ";
        // A code without a text ends the copy but leaves the label as it was, so the last time
        // remaining is still shown.
        QTest::newRow("error 0xC: no text") << "2,3:61:10,0:0:0:0xC" << "1minute 1second remaining.... ";
        QTest::newRow("fail") << "2,4" << "Fail to download ";
    }
    void unitMediumEndings()
    {
        QFETCH(QString, states);
        QFETCH(QString, status);
        DownloadUnit unit;
        QStringList arguments;
        if (!states.isEmpty())
            arguments << "--copy-states" << states << "--copy-state-ms" << "150";
        QVERIFY2(unit.start(arguments).isEmpty(), "emulator");
        auto d = openDialog(unit);
        d->ui->radioButtonToUnit->click();
        d->ui->comboBoxStorage->setCurrentIndex(1);
        // The device list is filled after the storage changes. Starting earlier could send the ids
        // of a medium from the former list instead of the stick's 11/12.
        QTRY_VERIFY_WITH_TIMEOUT(d->ui->comboBoxDevice->currentText() == QLatin1String("Stick"), kCopyWaitMs);
        QCOMPARE(d->ui->comboBoxDevice->count(), 1);
        checkChannels(*d, {2});
        d->ui->lineEditFilename->setText(QStringLiteral("clip.qbv"));
        d->ui->pushButtonStart->click();
        // Only the row with state 8 passes here. These texts replace one another, so they have to
        // be caught in their order and before the wait for the end.
        if (states.contains(QLatin1String(",8,"))) {
            QTRY_COMPARE_WITH_TIMEOUT(d->ui->labelStatus->text(), QStringLiteral("Put the next disk.... "), kCopyWaitMs);
            // Asking for the next disk is a pause within the copy, not its end, so the button must
            // still read "Stop".
            QVERIFY(!idle(*d));
            QTRY_COMPARE_WITH_TIMEOUT(d->ui->labelStatus->text(), QStringLiteral("1minute 15seconds remaining.... "),
                                      kCopyWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(idle(*d), kCopyWaitMs);
        QCOMPARE(d->ui->labelStatus->text(), status);
        // The name goes to the unit without its extension: "clip.qbv" is sent as "clip".
        QVERIFY2(unit.emulator.log().contains(QLatin1String("disk 11/12 name b'clip' exe 0 split 0/0 mask 0x2")),
                 qPrintable(unit.emulator.log()));
        // The bare name would resolve against the current folder. A copy onto the unit's medium
        // must create no local file there.
        QVERIFY(!QFile::exists(QStringLiteral("clip.qbv")));
        d->close();
    }

    // Channels 2, 5 and 9 in MP4 onto the unit: three one-channel copies,
    // each after the other completed; an error in the second ends it.
    void mp4CopiesOneChannelAtATime_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QStringList>("masks");
        // Each mask holds one channel's bit, 1 << (channel - 1): 2 gives 0x2, 5 gives 0x10 and 9
        // gives 0x100.
        QTest::newRow("all complete") << QStringList{} << QStringList{"0x2", "0x10", "0x100"};
        // The fault hits the second copy, so channel 9 is never asked for and only two masks are
        // expected.
        QTest::newRow("second fails") << QStringList{"--copy-fault", "fail:9@2"} << QStringList{"0x2", "0x10"};
    }
    void mp4CopiesOneChannelAtATime()
    {
        QFETCH(QStringList, faults);
        QFETCH(QStringList, masks);
        DownloadUnit unit;
        QVERIFY2(unit.start(faults).isEmpty(), "emulator");
        auto d = openDialog(unit);
        d->ui->radioButtonToUnit->click();
        d->ui->comboBoxStorage->setCurrentIndex(2);
        QTRY_VERIFY_WITH_TIMEOUT(d->ui->comboBoxDevice->currentText() == QLatin1String("Stick"), kCopyWaitMs);
        QCOMPARE(d->ui->comboBoxDevice->count(), 1);
        // The test never picks a format: choosing this storage is enough to set MP4.
        QCOMPARE(d->ui->comboBoxFileFormat->currentText(), QStringLiteral("MP4 File"));
        checkChannels(*d, {2, 5, 9});
        d->ui->pushButtonStart->click();
        // The label names the channel being copied, and the lowest ticked one comes first.
        QCOMPARE(d->ui->labelEstimate->text(), QStringLiteral("Channel 2 download"));
        QTRY_COMPARE_WITH_TIMEOUT(unit.emulator.log().count(QLatin1String("copy operation 1 type 3")),
                                  int(masks.size()), kCopyWaitMs);
        // The series is over when the caption is back to Start and the channel label is empty, so
        // both are required at once.
        QTRY_VERIFY_WITH_TIMEOUT(idle(*d) && d->ui->labelEstimate->text().isEmpty(), kCopyWaitMs);
        // Time for one more copy to start if the series hadn't really ended. The recount below
        // would then exceed the number of masks.
        QTest::qWait(300);
        const QString log = unit.emulator.log();
        QCOMPARE(log.count(QLatin1String("copy operation 1 type 3")), int(masks.size()));
        int at = 0;
        for (const QString &mask : masks) {
            // Carries on from the last hit, so each search covers only the log from there on. A
            // mask that isn't found gives -1 and fails below.
            at = log.indexOf(QLatin1String("mask ") + mask, at);
            QVERIFY2(at >= 0, qPrintable(mask));
        }
        QVERIFY(!log.contains(QLatin1String("REJECT")));
        d->close();
    }

    // Closing during a copy places the stop, and it reaches the unit before
    // the connection goes, without the close waiting on the socket.
    void closeDuringACopySendsTheStop()
    {
        DownloadUnit unit;
        // Small blocks sent 200 ms apart keep the copy going long enough to be closed halfway.
        QVERIFY2(unit.start({"--copy-block", "8192", "--copy-block-ms", "200"}).isEmpty(), "emulator");
        auto d = openDialog(unit);
        QSignalSpy closed(d.get(), &KYBackupUtility::sigClose);
        checkChannels(*d, {1});
        d->ui->lineEditFilename->setText(QDir::home().filePath(QStringLiteral("closed.qbv")));
        d->ui->pushButtonStart->click();
        // Two acknowledged blocks show that data is flowing, so the close really falls into a
        // running copy.
        QTRY_VERIFY_WITH_TIMEOUT(unit.emulator.log().contains(QLatin1String("download: ack 2")), kCopyWaitMs);
        QElapsedTimer closing;
        closing.start();
        d->close();
        // close() is a direct call, so the time measured is all that the user would wait.
        QVERIFY(closing.elapsed() < 3000);
        QCOMPARE(closed.count(), 1);
        // The signal's first argument tells the receiver which unit's dialog has closed.
        QCOMPARE(closed.first().first().toString(), QLatin1String(DownloadUnit::kUuid));
        QVERIFY(!d->connectionThread());
        // The stop may reach the emulator after close() has returned, hence a wait and not a plain
        // check. The count below then makes sure it was sent once.
        QTRY_VERIFY_WITH_TIMEOUT(unit.emulator.log().contains(QLatin1String("download: copy 1 stopped")), kCopyWaitMs);
        QCOMPARE(unit.emulator.log().count(QLatin1String("copy operation 4")), 1);
    }

    // The site drops while idle: nothing; while copying: one warning, closed.
    void siteDisconnection()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "8192", "--copy-block-ms", "200"}).isEmpty(), "emulator");
        auto d = openDialog(unit);
        QSignalSpy closed(d.get(), &KYBackupUtility::sigClose);
        ModalBoxes boxes;
        d->disconnectUnit();
        // Runs the event loop, so that a reaction queued by the idle disconnection would have
        // shown itself before the dialog is found still open.
        QTest::qWait(100);
        QVERIFY(d->isVisible());
        checkChannels(*d, {1});
        d->ui->lineEditFilename->setText(QDir::home().filePath(QStringLiteral("gone.qbv")));
        d->ui->pushButtonStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(unit.emulator.log().contains(QLatin1String("download: ack 1")), kCopyWaitMs);
        d->disconnectUnit();
        // The second call comes while the first is being dealt with, or after it. It must add
        // neither a warning nor another sigClose.
        d->disconnectUnit();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kCopyWaitMs);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("The network connection has been lost. Try again.")});
        QTRY_VERIFY_WITH_TIMEOUT(unit.emulator.log().contains(QLatin1String("download: copy 1 stopped")), kCopyWaitMs);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class stands in a .cpp file.
QTEST_MAIN(TestBackupUtilityCopy)
#include "tst_backuputilitycopy.moc"
