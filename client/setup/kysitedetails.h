#pragma once

#include <QCoreApplication>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;
struct siteInfo;

// What the site information and site edit dialogs share: the same widgets
// between a site record and its fields, and the refusal of what the record
// cannot hold. Texts move as UTF-8; nothing is cut, wrapped or set to 0: a
// text longer than its field or a port outside 1..65535 keeps the dialog open.
class KYSiteDetails
{
    Q_DECLARE_TR_FUNCTIONS(KYSiteDetails)

public:
    struct Widgets
    {
        QLabel *name = nullptr;
        QLabel *model = nullptr;
        QLabel *mac = nullptr;
        QLabel *cameras = nullptr;
        QLineEdit *ip = nullptr;
        QLineEdit *port = nullptr;
        QLineEdit *userName = nullptr;
        QLineEdit *password = nullptr;
        QLineEdit *newName = nullptr;  // the site edit dialog only
    };

    // The port field is widened to show any port whole.
    explicit KYSiteDetails(const Widgets &widgets);

    // Record into the dialog; "undefined" (no login yet) shows empty login fields.
    void fill(const siteInfo &site) const;
    // Why the fields cannot go into a record; empty when they can.
    QString refusal() const;
    // Fields into the record: address, port, the new name, then the login;
    // an empty user name stores "undefined" in both login fields. Call only
    // when refusal() is empty.
    void store(siteInfo *site) const;

    // Refuses the dialog's acceptance with a warning box when the fields
    // cannot be stored; true when they can.
    bool acceptable(QWidget *dialog) const;

private:
    Widgets m_widgets;
};
