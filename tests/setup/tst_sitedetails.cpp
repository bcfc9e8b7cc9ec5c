// The site information and site edit dialogs between a record and their
// fields: the no-login mark, what a record cannot hold (refused with the
// dialog open, never cut or wrapped), unit texts shown as plain text, and the
// name rule of the edit dialog.
#include "client/setup/kynamerule.h"
#include "client/setup/kysiteedit.h"
#include "client/setup/kysiteinfo.h"
#include "common/sites/siteinfo.h"
#include "tests/support/formchild.h"
#include "tests/support/modalanswer.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Builds a complete record without a login. The name holds the characters &amp; literally, so a
// widget that read it as markup would show a different name.
siteInfo record()
{
    // The empty braces zero the whole record, so fields not set below are empty or 0.
    siteInfo site{};
    siteSetText(site.uuid, "{c0000000-0000-4000-8000-000000000001}");
    siteSetText(site.name, "Lobby &amp; DVR");
    siteSetText(site.model, "KY-16CH");
    siteSetText(site.mac, "00:1a:2b:3c:4d:5e");
    siteSetText(site.ip, "192.168.1.20");
    // The mark for "no login": the dialogs show it as empty fields, and its stored text is the
    // word undefined.
    siteSetText(site.id, KY_UNDEFINED_CREDENTIAL);
    siteSetText(site.pw, KY_UNDEFINED_CREDENTIAL);
    site.port = 9001;
    site.camera = 16;
    return site;
}


// Goes through the real button, so the dialog's checks run as they do for the operator. click()
// returns after those checks and any message box, so the result can be read directly afterwards.
void pressOk(QDialog *dialog)
{
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

// The tests share no state: each builds its own record and dialogs, sets the record, fills fields,
// presses OK and reads the record back.
class TestSiteDetails : public QObject
{
    Q_OBJECT

private slots:
    void fillsAndShowsPlainText();
    void noLoginMark_data();
    void noLoginMark();
    void refusals_data();
    void refusals();
    void editRenamesWithTheRule();
};

void TestSiteDetails::fillsAndShowsPlainText()
{
    KYSiteInfo dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Site Settings"));
    QCOMPARE(dialog.minimumSize(), QSize(400, 260));
    // The text before a record is set, which shows that the 16 below comes from setSiteInfo().
    QCOMPARE(child<QLabel>(&dialog, "labelDeviceCamerasValue")->text(), QStringLiteral("x"));
    const siteInfo site = record();
    dialog.setSiteInfo(&site);
    QCOMPARE(child<QLabel>(&dialog, "labelDeviceCamerasValue")->text(), QStringLiteral("16"));
    QCOMPARE(child<QLabel>(&dialog, "labelDeviceMacValue")->text(), QStringLiteral("00:1a:2b:3c:4d:5e"));
    QCOMPARE(child<QLabel>(&dialog, "labelDeviceModelValue")->text(), QStringLiteral("KY-16CH"));
    auto *name = child<QLabel>(&dialog, "labelDeviceNameValue");
    QCOMPARE(name->text(), QStringLiteral("Lobby &amp; DVR"));
    // text() returns the raw string in any format, so the comparison above cannot show how the
    // label is drawn. As rich text it would read "Lobby & DVR".
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QCOMPARE(child<QLineEdit>(&dialog, "editIPAddress")->text(), QStringLiteral("192.168.1.20"));
    QCOMPARE(child<QLineEdit>(&dialog, "editPort")->text(), QStringLiteral("9001"));
    // No login yet: empty fields.
    QVERIFY(child<QLineEdit>(&dialog, "editUserName")->text().isEmpty());
    QVERIFY(child<QLineEdit>(&dialog, "editPassword")->text().isEmpty());

    KYSiteEdit edit;
    QCOMPARE(edit.windowTitle(), QStringLiteral("Site Edit"));
    edit.setSiteInfo(&site);
    QCOMPARE(edit.getNewName(), QStringLiteral("Lobby &amp; DVR"));
    QCOMPARE(child<QLineEdit>(&edit, "editName")->maxLength(), 63);
    // maxLength counts characters while the record counts bytes, so this limit alone cannot keep a
    // name within the record; refusals() tries that case.
    QCOMPARE(child<QLineEdit>(&edit, "editUserName")->maxLength(), 32);
}

void TestSiteDetails::noLoginMark_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("pw");
    QTest::newRow("empty user: undefined, the password dropped") << "" << "typed" << QByteArray("undefined")
                                                                 << QByteArray("undefined");
    // With a user name given, an empty password is kept as empty and not turned into the mark.
    QTest::newRow("a login") << "admin" << "" << QByteArray("admin") << QByteArray();
    // The record holds UTF-8 bytes, so the one character U+00FC comes back as the two bytes C3 BC.
    QTest::newRow("UTF-8") << QString::fromUtf8("J\u00fcrgen") << QString::fromUtf8("p\u00e4ss")
                           << QByteArray("J\xc3\xbcrgen") << QByteArray("p\xc3\xa4ss");
    // Typed as a word, it looks like no login the next time.
    QTest::newRow("the word undefined") << "undefined" << "x" << QByteArray("undefined") << QByteArray("x");
}

void TestSiteDetails::noLoginMark()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, pw);
    siteInfo site = record();
    // Neither row expects "old", so the values found afterwards can only have been written by the
    // dialog.
    siteSetText(site.id, "old");
    siteSetText(site.pw, "old");
    KYSiteInfo dialog;
    dialog.setSiteInfo(&site);
    dialog.show();
    child<QLineEdit>(&dialog, "editUserName")->setText(user);
    child<QLineEdit>(&dialog, "editPassword")->setText(password);
    pressOk(&dialog);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The dialog writes nothing by itself: the caller copies the fields into the record after the
    // acceptance.
    dialog.getSiteInfo(&site);
    QCOMPARE(siteTextBytes(site.id), id);
    QCOMPARE(siteTextBytes(site.pw), pw);
    QCOMPARE(site.port, quint16(9001));
}

void TestSiteDetails::refusals_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString port = QStringLiteral("The port must be a number from 1 to 65535.");
    const QString login = QStringLiteral("The user name or the password is too long.\nAt most 63 bytes can be kept.");
    // The values lie around the valid range or are no whole number. In 16 bits 65536 would wrap to
    // 0 and 70000 to 4464, so wrapping would store a wrong port without a word.
    for (const char *text : {"", "abc", "80a", "0", "65536", "70000", "-1"})
        QTest::addRow("port \"%s\"", text) << "editPort" << text << port;
    QTest::newRow("address of 256 bytes") << "editIPAddress" << QString(256, 'a')
                                          << "The IP address is too long.\nAt most 255 bytes can be kept.";
    // 32 characters fit the field, but not the record's 63 bytes.
    QTest::newRow("user name of 64 bytes") << "editUserName" << QString(32, QChar(0x00e9)) << login;
    QTest::newRow("password of 64 bytes") << "editPassword" << QString(32, QChar(0x00e9)) << login;
    // An empty message marks a row that must be accepted. This row and the next two are the
    // outermost values allowed.
    QTest::newRow("port 1") << "editPort" << "1" << QString();
    QTest::newRow("port 65535") << "editPort" << "65535" << QString();
    QTest::newRow("address of 255 bytes") << "editIPAddress" << QString(255, 'a') << QString();
}

void TestSiteDetails::refusals()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ModalAnswer answers;
    // Both dialogs must keep the same rules, so each row runs once with either of them.
    for (bool edit : {false, true}) {
        siteInfo site = record();
        const siteInfo before = site;
        std::unique_ptr<QDialog> dialog;
        if (edit) {
            // setSiteInfo() is called through the dialog's own type before the unique_ptr to the
            // common base takes over.
            auto *d = new KYSiteEdit;
            d->setSiteInfo(&site);
            dialog.reset(d);
        } else {
            auto *d = new KYSiteInfo;
            d->setSiteInfo(&site);
            dialog.reset(d);
        }
        dialog->show();
        // An empty user name would drop the password, so the password rows need a name here to be
        // refused for length. In the user name row the next line replaces it.
        child<QLineEdit>(dialog.get(), "editUserName")->setText(QStringLiteral("admin"));
        child<QLineEdit>(dialog.get(), qPrintable(field))->setText(text);
        // The collector serves both passes, so the first dialog's message must be gone before the
        // second is checked.
        answers.clear();
        pressOk(dialog.get());
        if (message.isEmpty()) {
            QVERIFY(answers.texts().isEmpty());
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            continue;
        }
        QCOMPARE(answers.texts(), QStringList{message});
        QVERIFY(dialog->isVisible());
        // A rejected dialog has the result 0 too; only together with the visible window does it
        // mean that nothing has ended the dialog.
        QCOMPARE(dialog->result(), 0);
        // The record was not touched; the caller writes only after an acceptance.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&site), sizeof site),
                 QByteArray(reinterpret_cast<const char *>(&before), sizeof before));
    }
}

void TestSiteDetails::editRenamesWithTheRule()
{
    ModalAnswer answers;
    siteInfo site = record();
    KYSiteEdit dialog;
    dialog.setSiteInfo(&site);
    dialog.show();
    auto *name = child<QLineEdit>(&dialog, "editName");
    name->setFocus();
    name->setText(QStringLiteral("Yard*North"));
    // Return ends the editing and lets the name rule act: it reports once and takes out the
    // asterisk, so "Yard*North" becomes "YardNorth".
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(answers.texts(), QStringList{QString::fromLatin1(KYNameRule::kSiteNameMessage)});
    QCOMPARE(dialog.getNewName(), QStringLiteral("YardNorth"));
    // A host name is accepted as well as a numeric address.
    child<QLineEdit>(&dialog, "editIPAddress")->setText(QStringLiteral("unit.example"));
    child<QLineEdit>(&dialog, "editPort")->setText(QStringLiteral("65535"));
    pressOk(&dialog);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    dialog.getSiteInfo(&site);
    QCOMPARE(siteText(site.name), QStringLiteral("YardNorth"));
    QCOMPARE(siteText(site.ip), QStringLiteral("unit.example"));
    QCOMPARE(site.port, quint16(65535));
    // The login fields were left empty, so the mark survives the way through the dialog.
    QCOMPARE(siteTextBytes(site.id), QByteArray("undefined"));
}

QTEST_MAIN(TestSiteDetails)
#include "tst_sitedetails.moc"
