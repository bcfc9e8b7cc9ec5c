/*
 * Builds the account dialog's widgets in code: one tab with a grid of rights, names and password
 * buttons, and a button row beneath it. Two parallel tables drive the grid, both indexed by the
 * number of the right: one gives object names and header texts, the other the grid column. setupUi
 * creates everything and ends by calling retranslateUi, which fills in the visible texts and can
 * be run again later. retranslateUi follows the stored pointers, so setupUi has to come first.
 * Widgets and layouts end up owned through Qt's parent chain, not by the form class.
 */
#include "client/forms/kysystemsetupform.h"

#include "common/sites/kyaccountmanager.h"

namespace {

// Must match the context literal in the QT_TRANSLATE_NOOP marks below. Those marks decide where
// the texts are filed, this constant where they are looked up; if the two differ, the source text
// is shown untranslated.
const char kContext[] = "KYSystemSetup";
constexpr int kHeaderWidth = 59;
constexpr int kHeaderHeight = 15;
constexpr int kNameHeaderWidth = 150;
constexpr int kNameWidth = 140;
constexpr int kNameHeight = 20;
constexpr int kEnableWidth = 19;
constexpr int kEnableHeight = 13;
constexpr int kButtonMinimumWidth = 115;
constexpr int kButtonMaximumWidth = 200;
constexpr int kVerticalSpacing = 12;
// Thirteen columns in a 943-pixel window: narrow gaps and margins.
constexpr int kHorizontalSpacing = 3;
constexpr int kMargin = 6;

// A null pointer marks a header line with no text and yields an empty string, so callers can pass
// table entries unchecked.
QString translated(const char *text)
{
    return text ? QCoreApplication::translate(kContext, text) : QString();
}

// The fixed size makes a label without text take the same room as one with text, so one-line
// headers stay level with the others. The caller still has to place the label in the grid.
QLabel *headerLabel(QWidget *parent, const QString &name, int width)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(width, kHeaderHeight);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The position in this table is the right's index everywhere: in kRightGridColumns, in both header
// arrays and as the first index of rights. Moving an entry means moving its grid column too, and
// entry 0 gets special sizing in setupUi. The texts are only marked here and translated on use,
// because a static table is filled before a translator can be installed.
const KYSystemSetupColumn Ui_KYSystemSetup::kRightColumns[kRights] = {
    {"cbUser%1Enable", nullptr, nullptr, KY_PERM_USER_ENABLE},
    {"cbSiteList", QT_TRANSLATE_NOOP("KYSystemSetup", "Site"), QT_TRANSLATE_NOOP("KYSystemSetup", "List"),
     KY_PERM_SITE_LIST},
    {"cbFavoriteGroup", QT_TRANSLATE_NOOP("KYSystemSetup", "Favorite"), QT_TRANSLATE_NOOP("KYSystemSetup", "Group"),
     KY_PERM_FAVORITE_GROUP},
    {"cbMapList", QT_TRANSLATE_NOOP("KYSystemSetup", "Map"), QT_TRANSLATE_NOOP("KYSystemSetup", "List"),
     KY_PERM_MAP_LIST},
    {"cbPlayback", nullptr, QT_TRANSLATE_NOOP("KYSystemSetup", "Playback"), KY_PERM_PLAYBACK},
    {"cbStatusView", QT_TRANSLATE_NOOP("KYSystemSetup", "Status"), QT_TRANSLATE_NOOP("KYSystemSetup", "View"),
     KY_PERM_STATUS_VIEW},
    {"cbEventView", QT_TRANSLATE_NOOP("KYSystemSetup", "Event"), QT_TRANSLATE_NOOP("KYSystemSetup", "View"),
     KY_PERM_EVENT_VIEW},
    {"cbSystemView", QT_TRANSLATE_NOOP("KYSystemSetup", "System"), QT_TRANSLATE_NOOP("KYSystemSetup", "View"),
     KY_PERM_SYSTEM_VIEW},
    {"cbControl", nullptr, QT_TRANSLATE_NOOP("KYSystemSetup", "Control"), KY_PERM_CONTROL},
    {"cbOption", nullptr, QT_TRANSLATE_NOOP("KYSystemSetup", "Option"), KY_PERM_OPTION},
    {"cbSetupMenu", QT_TRANSLATE_NOOP("KYSystemSetup", "Setup"), QT_TRANSLATE_NOOP("KYSystemSetup", "Menu"),
     KY_PERM_SETUP_MENU},
};

// The may-log-in column comes first, before the name; the other rights follow it.
const int Ui_KYSystemSetup::kRightGridColumns[kRights] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Call it once per dialog: it installs a top-level layout, and Qt refuses a second one on the same
// widget. The dialog must not be null.
void Ui_KYSystemSetup::setupUi(QDialog *dialog)
{
    // A name the caller has already set is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("KYSystemSetup"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->resize(943, 363);
    // Minimum and maximum height are equal, so only the width can change, between 930 and 943
    // pixels.
    dialog->setMinimumSize(930, 363);
    dialog->setMaximumSize(943, 363);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // Created without a parent; addTab further down hands the page over to the tab widget.
    tabUserSetup = new QWidget();
    tabUserSetup->setObjectName(QStringLiteral("tabUserSetup"));
    gridLayout = new QGridLayout(tabUserSetup);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setVerticalSpacing(kVerticalSpacing);
    gridLayout->setHorizontalSpacing(kHorizontalSpacing);
    gridLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

    labelUserName = headerLabel(tabUserSetup, QStringLiteral("labelUserName"), kNameHeaderWidth);
    gridLayout->addWidget(labelUserName, 1, kNameGridColumn);
    // Header names carry the grid column, not the right's index. For example, right 1 sits in
    // column 2, so its labels are labelHeader2a in grid row 0 and labelHeader2b in grid row 1.
    for (int right = 0; right < kRights; ++right) {
        const int column = kRightGridColumns[right];
        headerFirst[right] = headerLabel(tabUserSetup, QStringLiteral("labelHeader%1a").arg(column), kHeaderWidth);
        headerSecond[right] = headerLabel(tabUserSetup, QStringLiteral("labelHeader%1b").arg(column), kHeaderWidth);
        gridLayout->addWidget(headerFirst[right], 0, column);
        gridLayout->addWidget(headerSecond[right], 1, column);
    }

    // Three counts run side by side: row from 0 for the arrays, number from 1 for object names,
    // and gridRow from 2 to skip the headers. The last account has row 7, number 8 and grid row 9.
    for (int row = 0; row < kRows; ++row) {
        const int number = row + 1;
        const int gridRow = kFirstAccountGridRow + row;
        for (int right = 0; right < kRights; ++right) {
            auto *box = new QCheckBox(tabUserSetup);
            const QString stem = QLatin1String(kRightColumns[right].stem);
            // A stem with a marker takes the number inside, the others at the end: for row 2 this
            // gives cbUser3Enable and cbSiteList3. Calling arg() on a stem without a marker would
            // leave it unchanged, and all eight boxes of that column would share one name.
            box->setObjectName(stem.contains(QLatin1String("%1")) ? stem.arg(number) : stem + QString::number(number));
            if (right == 0)
                box->setFixedSize(kEnableWidth, kEnableHeight);
            // The right comes first and the row second, the reverse of the loop nesting.
            rights[right][row] = box;
            // Centring keeps the box at its own size in the middle of the column instead of
            // stretching it across the cell.
            gridLayout->addWidget(box, gridRow, kRightGridColumns[right], Qt::AlignCenter);
        }
        editUserName[row] = new QLineEdit(tabUserSetup);
        editUserName[row]->setObjectName(QStringLiteral("editUserName%1").arg(number));
        editUserName[row]->setFixedSize(kNameWidth, kNameHeight);
        editUserName[row]->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        gridLayout->addWidget(editUserName[row], gridRow, kNameGridColumn);

        btnChangePassword[row] = new QPushButton(tabUserSetup);
        btnChangePassword[row]->setObjectName(QStringLiteral("btnChangePassword%1").arg(number));
        btnChangePassword[row]->setMinimumWidth(kButtonMinimumWidth);
        btnChangePassword[row]->setMaximumWidth(kButtonMaximumWidth);
        gridLayout->addWidget(btnChangePassword[row], gridRow, kButtonGridColumn);
    }
    // The administrator's row: its name and rights are fixed.
    editUserName[0]->setReadOnly(true);
    // Only row 0 is ticked; boxes in the other rows keep QCheckBox's unticked default.
    for (int right = 0; right < kRights; ++right)
        rights[right][0]->setChecked(true);

    // The title stays empty until retranslateUi, which finds the tab by its page widget, so the
    // page has to be added before that call.
    tabWidget->addTab(tabUserSetup, QString());
    verticalLayout->addWidget(tabWidget);

    // Has no parent until addLayout adopts it. The leading stretch pushes both buttons to the
    // right edge.
    buttonLayout = new QHBoxLayout();
    buttonLayout->addStretch();
    btnApply = new QPushButton(dialog);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnCancel = new QPushButton(dialog);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttonLayout->addWidget(btnApply);
    buttonLayout->addWidget(btnCancel);
    verticalLayout->addLayout(buttonLayout);

    // Has to stay last, since it dereferences widgets from every step above.
    retranslateUi(dialog);
}

// Can be repeated after a language change. It rewrites labels, buttons and the name in row 0, but
// leaves the names in rows 1 to 7 and all ticks alone.
void Ui_KYSystemSetup::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(translated(QT_TRANSLATE_NOOP("KYSystemSetup", "Tessiv Pro Account")));
    tabWidget->setTabText(tabWidget->indexOf(tabUserSetup),
                          translated(QT_TRANSLATE_NOOP("KYSystemSetup", "User Setup")));
    labelUserName->setText(translated(QT_TRANSLATE_NOOP("KYSystemSetup", "User Name")));
    for (int right = 0; right < kRights; ++right) {
        headerFirst[right]->setText(translated(kRightColumns[right].firstLine));
        headerSecond[right]->setText(translated(kRightColumns[right].secondLine));
    }
    // The administrator's fixed name, as the default account file gives it.
    editUserName[0]->setText(translated(QT_TRANSLATE_NOOP("KYSystemSetup", "admin")));
    for (QPushButton *button : btnChangePassword)
        button->setText(translated(QT_TRANSLATE_NOOP("KYSystemSetup", "Change Password")));
    btnApply->setText(translated(QT_TRANSLATE_NOOP("KYSystemSetup", "OK")));
    btnCancel->setText(translated(QT_TRANSLATE_NOOP("KYSystemSetup", "Cancel")));
}
