/*
 * Builds the widget tree of the main window in code: actions, central tabs, menus, tool bars and
 * docks, with their texts. setupUi drives it in a fixed sequence: the setup methods create objects
 * and store them in members of Ui_MainWindow, fillMenus hangs the shared actions on menus and
 * bars, retranslateUi writes the texts, and slots are connected by object name last. The helpers
 * in the unnamed namespaces make one styled part at a time, and tables holding addresses of
 * members let loops fill those members. Lifetime follows Qt parents and layouts, so nothing is
 * deleted here. retranslateUi works on finished widgets and can be run again, but it refills the
 * combo boxes.
 */
#include "client/forms/mainwindowform.h"

#include <QHeaderView>

namespace {

// Set on each tool bar by the lambda in setupUi. The gradient coordinates are fractions of the
// painted box, so x staying at 0 while y goes from 0 to 1 gives a vertical blend at whatever
// height the bar has.
const char kToolBarStyle[] =
    "QToolBar {\n"
    "\tbackground-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #AAD9FF, stop: 1 #a8c2e2);\n"
    "\tborder: 1px solid lightgray;\n"
    "\tpadding: 1px;\n"
    "}";

// The items are transparent so that the gradient of the bar shows through them. Just the selected
// and pressed states paint a flat colour over it, the pressed one darker than the selected one.
const char kMenuBarStyle[] =
    "QMenuBar {\n"
    "\tbackground-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 lightgray);\n"
    "}\n"
    "QMenuBar::item {\n"
    "\tspacing: 3px;\n"
    "\tpadding: 4px 4px;\n"
    "\tbackground: transparent;\n"
    "\tborder-radius: 1px;\n"
    "}\n"
    "QMenuBar::item:selected {\n"
    "\tbackground: #a8a8a8;\n"
    "}\n"
    "QMenuBar::item:pressed {\n"
    "\tbackground: #888888;\n"
    "}";

// Shared by the dock title and by the two small buttons on it, so the buttons blend into the title
// until the mouse is over them. Change it here and both stay in step.
const char kTitleGradient[] =
    "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #d2e6fa, stop: 1 #82a0c8)";

// Puts the style together from two templates and an optional middle rule. Each template has its
// own %1, filled with the title gradient. The rule order in the result is frame, title, body if
// wanted, then buttons, whichever way withBody goes.
QString dockStyle(bool withBody)
{
    // The stop colours in the gradient start with a number sign, not a percent sign, so %1 is the
    // one marker that arg() can replace. A percent sign followed by a digit added to this text
    // would be taken for another marker.
    QString style = QStringLiteral("QDockWidget {\n\tborder: 1px solid gray;\n}\n"
                                   "QDockWidget::title {\n\tborder: 1px solid gray;\n\ttext-align: left;\n"
                                   "\tbackground-color: %1;\n\tpadding-left: 5px;\n\tpadding-right: 5px;\n"
                                   "\tpadding-top: 5px;\n\tpadding-bottom: 5px;\n}\n")
                        .arg(QLatin1String(kTitleGradient));
    // Of the docks built here the status dock alone asks for this rule; the others leave withBody
    // at false.
    if (withBody)
        style += QStringLiteral("QDockWidget::body {\n\tborder: 1px solid gray;\n}\n");
    // The call to arg() binds to this literal before the text is appended, so it does not touch
    // the part built earlier. The pressed padding runs top, right, bottom, left: 1, -1, -1, 1
    // moves the picture one pixel down and to the right, which gives the look of a pushed button.
    style += QStringLiteral("QDockWidget::close-button, QDockWidget::float-button {\n"
                            "\tborder: 1px solid transparent;\n\tbackground: %1;\n\tpadding: 0px;\n}\n"
                            "QDockWidget::close-button:hover, QDockWidget::float-button:hover {\n"
                            "\tbackground: #798ab2;\n}\n"
                            "QDockWidget::close-button:pressed, QDockWidget::float-button:pressed {\n"
                            "\tpadding: 1px -1px -1px 1px;\n}")
                 .arg(QLatin1String(kTitleGradient));
    return style;
}

// Used for the small buttons of the list strips and for the save and print buttons. They look like
// bare pictures until the mouse is over them, when the rounded border appears.
const char kPanelButtonStyle[] =
    "QPushButton {\n\tborder: none;\n}\n"
    "QPushButton:hover {\n\tborder: 1px solid rgb(140, 140, 140);\n\tborder-radius: 4px;\n}\n"
    "QPushButton:pressed {\n"
    "\tbackground-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(188, 192, 255), stop: 1 rgb(254, 243, 255));\n"
    "}";

// A border of width 0 takes away the frame of the tree itself. The visible line around a list
// comes from the contents widget made by newContents, and a second frame would double it.
// kTableStyle does the same for the tables.
const char kTreeStyle[] = "QTreeWidget {\n\tborder: 0px solid gray;\n}";
const char kTableStyle[] = "QTableWidget {\n\tborder: 0px solid lightgray;\n}";

// The same value as QWIDGETSIZE_MAX in Qt, 2 to the power of 24 minus 1, which is the default
// maximum of a widget. Passing it for one dimension leaves that one free while the other is
// capped, as in setMaximumSize(kNoMaximum, 22).
constexpr int kNoMaximum = 16777215;
// Given as both minimum and maximum width of the PTZ, alarm output and image control docks and of
// their contents, which makes these docks fixed in width. Both must change together, and the grids
// inside have to fit the new width.
constexpr int kRightDockWidth = 245;
// Largest height of the three docks of fixed width. Their contents widgets use kNoMaximum for the
// height, so this limit on the dock is the one that counts.
constexpr int kRightDockMaxHeight = 524287;

// Registers the picture for the unchecked state alone. QIcon falls back to it for the other
// states, so a checkable button shows the same picture when checked unless a second file is added,
// as setupActions does for actionAudio.
QIcon icon(const QString &path)
{
    QIcon result;
    result.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
    return result;
}

// Adds the resource folder in front of a bare file name. The names contain spaces, plus signs and
// mixed case and must match the resource entry exactly, because a path that is not found gives no
// picture and no error.
QIcon menuIcon(const char *file)
{
    return icon(QStringLiteral(":/img/menu_toolbar/") + QLatin1String(file));
}

// Creates an action owned by the window. The text is left out on purpose of the parameters:
// retranslateUi sets it, apart from the fixed division texts. A shortcut starts to work once the
// action sits on a widget, which fillMenus sees to.
QAction *newAction(QMainWindow *w, const char *name, const char *iconFile = nullptr,
                   const char *shortcut = nullptr, bool checkable = false)
{
    auto *action = new QAction(w);
    // The name serves for lookup with findChild and for the slots that setupUi connects by name,
    // so renaming it here breaks a slot of the form on_name_triggered without a compile error.
    action->setObjectName(QLatin1String(name));
    if (iconFile)
        action->setIcon(menuIcon(iconFile));
    if (shortcut)
        action->setShortcut(QKeySequence(QLatin1String(shortcut)));
    action->setCheckable(checkable);
    return action;
}

// A dock with the shared frame; its contents widget carries the border rule
// that names only itself.
QDockWidget *newDock(QMainWindow *w, const char *name, QSize minimum, QSize maximum,
                     Qt::DockWidgetAreas areas, bool withBody = false)
{
    // The dock is owned by the window but is not placed yet. The caller still has to fill it with
    // setWidget and place it with addDockWidget, which is how each dock method ends.
    auto *dock = new QDockWidget(w);
    dock->setObjectName(QLatin1String(name));
    dock->setMinimumSize(minimum);
    dock->setMaximumSize(maximum);
    dock->setStyleSheet(dockStyle(withBody));
    // This restricts where the user may drag the dock. The area in which it starts is chosen
    // separately by the addDockWidget call of the caller and should be one of these.
    dock->setAllowedAreas(areas);
    return dock;
}

// Makes the inner widget of a dock. It has no parent at first; setWidget on the dock takes it over
// later, and the children made in between hang on this widget and move along with it.
QWidget *newContents(const char *name)
{
    auto *contents = new QWidget();
    contents->setObjectName(QLatin1String(name));
    // The name is put into an id selector, so dockMapContents gives the rule "#dockMapContents {
    // border: 1px solid gray; }". A rule without a selector would be inherited by the children and
    // draw a border around every one of them. The object name and the rule must therefore keep the
    // same text.
    contents->setStyleSheet(QStringLiteral("#%1 {\n\tborder: 1px solid gray;\n}").arg(QLatin1String(name)));
    return contents;
}

// Spacing comes first, then left, top, right and bottom. On a grid setSpacing sets the horizontal
// and the vertical gap together, so a different vertical gap has to be set after this call, as
// setupColorDock does with gridLayout_2.
void setMargins(QLayout *layout, int spacing, int left, int top, int right, int bottom)
{
    layout->setSpacing(spacing);
    layout->setContentsMargins(left, top, right, bottom);
}

// Returns the pointer with its own type, so that creating, naming and storing fit in one
// expression without a cast. The same string should be used as the member name, since lookups by
// name depend on it.
template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// Makes a button for a 32 pixel control strip. The height is pinned to 22 and the width may go up
// to 30, so the picture of 22 by 22 fits. The text stays empty; retranslateDocks adds the tool
// tip.
QPushButton *stripButton(QWidget *parent, const char *name, const QString &iconPath)
{
    auto *button = named(new QPushButton(parent), name);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button->setSizePolicy(policy);
    button->setMinimumSize(0, 22);
    button->setMaximumSize(30, 22);
    button->setStyleSheet(QLatin1String(kPanelButtonStyle));
    button->setIcon(icon(iconPath));
    button->setIconSize(QSize(22, 22));
    button->setCheckable(false);
    return button;
}

// Makes a read-only tree without a visible header. Dragging is not configured here, because the
// site list is a source and the other two lists are targets; the callers set the drag mode
// afterwards.
QTreeWidget *listTree(QWidget *parent, const char *name, int columns)
{
    auto *tree = named(new QTreeWidget(parent), name);
    tree->setStyleSheet(QLatin1String(kTreeStyle));
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setIndentation(16);
    tree->setAnimated(false);
    // The favourite list passes 2, the other two pass 1. The header is hidden but still exists, so
    // its section sizes can be set through header() and go on deciding the column widths.
    tree->setColumnCount(columns);
    tree->setHeaderHidden(true);
    return tree;
}

// The shared shape of the site, favourite and map list docks: a 32 pixel
// control strip above a tree.
QGroupBox *listStrip(QWidget *contents, QVBoxLayout *layout, const char *name, QHBoxLayout **stripLayout,
                     const char *stripLayoutName)
{
    // The margin of 1 on each side keeps the strip and the tree clear of the one pixel border that
    // newContents draws.
    setMargins(layout, 1, 1, 1, 1, 1);
    // Creates the strip and hands its row layout back through stripLayout, so the caller can
    // append controls in the order in which they should appear. Call it before the tree is added:
    // the column stacks in order of insertion, and this is what puts the strip on top.
    auto *box = named(new QGroupBox(contents), name);
    box->setMinimumSize(48, 32);
    box->setMaximumSize(kNoMaximum, 32);
    *stripLayout = named(new QHBoxLayout(box), stripLayoutName);
    // No margin above or below: the 32 pixel box has to hold controls 22 pixels high together with
    // its own frame, and vertical margins would use up what room is left.
    setMargins(*stripLayout, 3, 2, 0, 2, 0);
    layout->addWidget(box);
    return box;
}

// Fixed in height at 22 to line up with stripButton, but free in width, with a minimum of just 5
// so that a narrow dock can squeeze it.
QLineEdit *searchField(QWidget *parent, const char *name)
{
    auto *edit = named(new QLineEdit(parent), name);
    edit->setMinimumSize(5, 22);
    edit->setMaximumSize(kNoMaximum, 22);
    return edit;
}

// Makes a button of exactly 30 by 30. With a null iconPath it carries no picture and is meant for
// text, as the On and Off buttons of the alarm output dock. With a null key it has neither
// shortcut nor tool tip.
QPushButton *square30(QWidget *parent, const char *name, const char *iconPath, bool fixedPolicy,
                      bool checkable = false, const char *key = nullptr)
{
    auto *button = named(new QPushButton(parent), name);
    if (fixedPolicy)
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMinimumSize(30, 30);
    button->setMaximumSize(30, 30);
    if (iconPath) {
        button->setIcon(icon(QLatin1String(iconPath)));
        button->setIconSize(QSize(28, 28));
    }
    button->setCheckable(checkable);
    // The key text doubles as the tool tip, so a button made with "Ctrl+T" shows just that. The
    // tip is the raw text and is not translated.
    if (key) {
        button->setShortcut(QKeySequence(QLatin1String(key)));
        button->setToolTip(QLatin1String(key));
    }
    return button;
}

// Makes an item that is neither widget nor parented. The layout that receives it through addItem
// becomes its owner, so use a fresh one for each place.
QSpacerItem *spacer(int w, int h, QSizePolicy::Policy hp, QSizePolicy::Policy vp)
{
    return new QSpacerItem(w, h, hp, vp);
}

// Makes a read-only table that selects whole rows and hides the row header. The column count has
// to equal the length of the header text list used in retranslateDocks.
QTableWidget *logTable(QWidget *parent, const char *name, int columns)
{
    auto *table = named(new QTableWidget(parent), name);
    // The columns must exist before the header items go in, because an item for a column outside
    // the count is not taken by the table.
    table->setColumnCount(columns);
    // Puts an empty header item into each column. horizontalHeaderItem returns null for a column
    // without one, and retranslateDocks calls setText on the result without a check, so leaving
    // this out would crash at the first translation.
    for (int i = 0; i < columns; ++i)
        table->setHorizontalHeaderItem(i, new QTableWidgetItem());
    table->setRowCount(0);
    table->setStyleSheet(QLatin1String(kTableStyle));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setDragDropOverwriteMode(false);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setGridStyle(Qt::DotLine);
    table->setShowGrid(true);
    table->setDropIndicatorShown(false);
    // Hidden, yet still in charge of the row height: the callers go on to set section sizes on
    // this vertical header.
    table->verticalHeader()->setVisible(false);
    return table;
}

// A square of 22 with a picture of 18, which leaves two pixels on each side for the hover border
// of kPanelButtonStyle.
QPushButton *saveOrPrintButton(QWidget *parent, const char *name, const char *iconPath)
{
    auto *button = named(new QPushButton(parent), name);
    button->setMinimumSize(22, 22);
    button->setMaximumSize(22, 22);
    button->setStyleSheet(QLatin1String(kPanelButtonStyle));
    button->setIcon(icon(QLatin1String(iconPath)));
    button->setIconSize(QSize(18, 18));
    return button;
}

// Makes a fixed cell of 24 by 24 for the image control rows. It is used for the pictures at both
// ends of a slider and, with a null pixmap and value set to true, for the number, which is centred
// instead of left aligned.
QLabel *pictureLabel(QWidget *parent, const char *name, const char *pixmap, bool value = false)
{
    auto *label = named(new QLabel(parent), name);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setMinimumSize(24, 24);
    label->setMaximumSize(24, 24);
    if (pixmap)
        label->setPixmap(QPixmap(QLatin1String(pixmap)));
    label->setAlignment(value ? Qt::AlignCenter : (Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter));
    return label;
}

// One step value serves for arrow keys, page steps and tick marks, so each tick is a position that
// the keys reach. The range 0 to 100 with step 10 gives 11 ticks; step 5, as for hue, gives 21.
QSlider *colourSlider(QWidget *parent, const char *name, int minimum, int maximum, int step, int value)
{
    auto *slider = named(new QSlider(parent), name);
    slider->setMinimumSize(0, 24);
    slider->setMaximumSize(kNoMaximum, 24);
    // The range goes in before the value because a slider clamps its value to the range in force.
    // Setting a value first would test it against the default range of 0 to 99.
    slider->setMinimum(minimum);
    slider->setMaximum(maximum);
    slider->setSingleStep(step);
    slider->setPageStep(step);
    slider->setValue(value);
    slider->setOrientation(Qt::Horizontal);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(step);
    return slider;
}

QFrame *separatorLine(QWidget *parent, const char *name)
{
    auto *frame = named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::VLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// Minimum and maximum are both 30 by 30, so the Expanding policy cannot widen the button; it just
// affects how the layout ranks it when sharing out space.
QPushButton *transportButton(QWidget *parent, const char *name, const char *iconPath)
{
    auto *button = named(new QPushButton(parent), name);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumSize(30, 30);
    button->setMaximumSize(30, 30);
    button->setIcon(icon(QLatin1String(iconPath)));
    button->setIconSize(QSize(23, 21));
    return button;
}

// Unlike transportButton this one fixes the width alone. The height starts at 30 and has no upper
// limit, so the layout decides it.
QPushButton *scaleButton(QWidget *parent, const char *name, const char *iconPath, bool checkable = false)
{
    auto *button = named(new QPushButton(parent), name);
    button->setMinimumSize(30, 30);
    button->setMaximumSize(30, kNoMaximum);
    button->setIcon(icon(QLatin1String(iconPath)));
    button->setIconSize(QSize(23, 21));
    button->setCheckable(checkable);
    return button;
}

// Places a label at fixed coordinates relative to its parent. It is for parents without a layout;
// a layout would overwrite the geometry at its next pass.
QLabel *placed(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *label = named(new QLabel(parent), name);
    label->setGeometry(geometry);
    return label;
}

// Looks the text up in the context "MainWindow", which translation files must use for these
// strings. A text without a translation comes back unchanged, so the English source doubles as the
// fallback.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

// Creates the actions before anything that shows them. Texts mostly wait for retranslateUi; what
// is set here is what does not depend on the language: name, picture, key and whether the action
// can be checked.
void Ui_MainWindow::setupActions(QMainWindow *w)
{
    actionSystemSetup = newAction(w, "actionSystemSetup", "menu_Tessiv Pro Account.png", "Ctrl+A");
    actionSiteSetup = newAction(w, "actionSiteSetup", "menu_site add.png", "Ctrl+L");
    actionAddFavoriteGroup = newAction(w, "actionAddFavoriteGroup", "menu_add favorite.png");
    actionTolvex = newAction(w, "actionTolvex", "map-editor.png");
    actionExportConfiguration = newAction(w, "actionExportConfiguration", "menu_export.png");
    actionExportSiteConfiguration = newAction(w, "actionExportSiteConfiguration", "image_export_icon.png");
    actionImportConfiguration = newAction(w, "actionImportConfiguration", "menu_import.png");
    actionSoftwareOptions = newAction(w, "actionSoftwareOptions", "menu_option.png");
    actionLogin = newAction(w, "actionLogin", "auto-login.png");
    actionExit = newAction(w, "actionExit");
    actionLiveSubWindow = newAction(w, "actionLiveSubWindow", "menu_subwindow.png", nullptr, true);
    actionTextPopup = newAction(w, "actionTextPopup", "textPopup.png", nullptr, true);
    // The live text action starts checked. As setupUi connects slots by name at its very end, this
    // change is over before such a slot could hear of it.
    actionTextPopup->setChecked(true);
    actionSiteConfig = newAction(w, "actionSiteConfig", "menu_setup site.png");

    // Division texts are fixed, not translated (6x5 and 32 excepted).
    struct Division { QAction **action; const char *name, *text, *iconFile, *shortcut; };
    // Each entry holds the address of a member, so the loop below can store the new action in it.
    // A null text means that retranslateUi supplies it, a null shortcut means no key. The keys
    // follow the order of the list and skip the entries 6x5 and 32, which is why 6x6 has Ctrl+9.
    const Division divisions[] = {
        {&action1x1, "action1x1", "1x1", "menu_1x1.png", "Ctrl+1"},
        {&action2x2, "action2x2", "2x2", "menu_2x2.png", "Ctrl+2"},
        {&action1_7, "action1_7", "1+7", "menu_1+7.png", "Ctrl+3"},
        {&action3x3, "action3x3", "3x3", "menu_3x3.png", "Ctrl+4"},
        {&action2_8, "action2_8", "2+8", "menu_2+8.png", "Ctrl+5"},
        {&action1_12, "action1_12", "1+12", "menu_1+12.png", "Ctrl+6"},
        {&action4x4, "action4x4", "4x4", "menu_4x4.png", "Ctrl+7"},
        {&action5x5, "action5x5", "5x5", "menu_5x5.png", "Ctrl+8"},
        {&action6x5, "action6x5", nullptr, "menu_6x5.png", nullptr},
        {&action32, "action32", nullptr, "menu_32.png", nullptr},
        {&action6x6, "action6x6", "6x6", "menu_6x6.png", "Ctrl+9"},
    };
    for (const Division &d : divisions) {
        *d.action = newAction(w, d.name, d.iconFile, d.shortcut);
        // The entries for 6x5 and 32 are passed over here and have no text until retranslateUi has
        // run.
        if (d.text)
            (*d.action)->setText(QLatin1String(d.text));
    }

    actionPrevGroup = newAction(w, "actionPrevGroup", "menu_p page.png", "Ctrl+Left");
    actionNextGroup = newAction(w, "actionNextGroup", "menu_n page.png", "Ctrl+Right");
    actionFullScreen = newAction(w, "actionFullScreen", "menu_full screen.png", "Ctrl+Return");
    // The four aspect ratio actions have neither picture nor key. They appear in one submenu as
    // checkable entries, with texts from retranslateUi.
    actionStretch = newAction(w, "actionStretch", nullptr, nullptr, true);
    actionNative = newAction(w, "actionNative", nullptr, nullptr, true);
    action4x3 = newAction(w, "action4x3", nullptr, nullptr, true);
    action16x9 = newAction(w, "action16x9", nullptr, nullptr, true);
    actionTbSaveScreen = newAction(w, "actionTbSaveScreen", "menu_save screen.png");
    actionTbPrintScreen = newAction(w, "actionTbPrintScreen", "print screen image.png");
    actionTbCaptureScreen = newAction(w, "actionTbCaptureScreen", "capture screen.png");
    actionAllClose = newAction(w, "actionAllClose", "close-all.png");
    actionSimple = newAction(w, "actionSimple", nullptr, nullptr, true);
    actionComplex = newAction(w, "actionComplex", nullptr, nullptr, true);
    actionSaveLayout = newAction(w, "actionSaveLayout", "menu_layout save.png");
    actionLoadLayout = newAction(w, "actionLoadLayout", "menu_layout load.png");
    actionTextSearch = newAction(w, "actionTextSearch", "textSearch.png");
    actionPreviewSearch = newAction(w, "actionPreviewSearch", "previewSearch.png");
    actionSmartSearch = newAction(w, "actionSmartSearch", "smartSearch.png");
    actionDownload = newAction(w, "actionDownload", "download copy.png");
    actionSchDl = newAction(w, "actionSchDl", "schDl.png");
    actionQbvFileOpen = newAction(w, "actionQbvFileOpen", "qbvFileOpen.png");
    actionUpdate = newAction(w, "actionUpdate", "update.png");
    actionAbout = newAction(w, "actionAbout", "menu_about.png");
    actionTbPlaybackRemote = newAction(w, "actionTbPlaybackRemote", "playback remote.png");
    actionAudio = newAction(w, "actionAudio", "mute.png", nullptr, true);
    // icon() hands out a copy, so the picture for the checked state is added to the copy and the
    // copy is set again below. Afterwards unchecked shows mute.png and checked shows audio.png,
    // with no code needed to swap them on a toggle.
    QIcon audioIcon = actionAudio->icon();
    audioIcon.addFile(QStringLiteral(":/img/menu_toolbar/audio.png"), QSize(), QIcon::Normal, QIcon::On);
    actionAudio->setIcon(audioIcon);
    actionMicrophone = newAction(w, "actionMicrophone", "mic.png", nullptr, true);
    actionTbAlarmAck = newAction(w, "actionTbAlarmAck", "ACK.png", nullptr, true);
}

// Builds the middle of the window as one tab widget with three pages. Each page wraps a single
// empty widget in a layout without margins, so whatever is placed in that widget gets the full
// page.
void Ui_MainWindow::setupCentral(QMainWindow *w)
{
    centralWidget = named(new QWidget(w), "centralWidget");
    centralWidget->setEnabled(true);
    centralWidget->setMinimumSize(110, 100);
    // Ignored makes the main window disregard the size hint of the centre, so the docks can take
    // space down to the minimum sizes and a large hint from inside does not push them away.
    centralWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    centralWidget->setAcceptDrops(true);
    gridLayout_3 = named(new QGridLayout(centralWidget), "gridLayout_3");
    setMargins(gridLayout_3, 6, 0, 0, 0, 0);

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    tabWidget = named(new QTabWidget(centralWidget), "tabWidget");
    tabWidget->setMinimumSize(400, 250);
    tabWidget->setAcceptDrops(true);
    tabWidget->setLocale(english);
    tabWidget->setTabPosition(QTabWidget::South);
    tabWidget->setTabShape(QTabWidget::Triangular);
    tabWidget->setMovable(false);

    // The page has no parent when it is made; addTab takes it over. Its title is passed empty and
    // filled in by retranslateUi, which finds the tab through this page pointer.
    tabVideo = named(new QWidget(), "tabVideo");
    tabVideo->setAcceptDrops(true);
    vlTabVideo = named(new QVBoxLayout(tabVideo), "vlTabVideo");
    setMargins(vlTabVideo, 0, 0, 0, 0, 0);
    videoWidget = named(new QWidget(tabVideo), "videoWidget");
    videoWidget->setMinimumSize(400, 250);
    // The page, the tab widget and the central widget accept drops as well. The map and playback
    // pages are not switched on for drops here.
    videoWidget->setAcceptDrops(true);
    videoWidget->setLocale(english);
    vlTabVideo->addWidget(videoWidget);
    tabWidget->addTab(tabVideo, QString());

    tabMap = named(new QWidget(), "tabMap");
    verticalLayout_15 = named(new QVBoxLayout(tabMap), "verticalLayout_15");
    setMargins(verticalLayout_15, 0, 0, 0, 0, 0);
    mapWidget = named(new QWidget(tabMap), "mapWidget");
    verticalLayout_15->addWidget(mapWidget);
    tabWidget->addTab(tabMap, QString());

    tabPlayback = named(new QWidget(), "tabPlayback");
    verticalLayout_12 = named(new QVBoxLayout(tabPlayback), "verticalLayout_12");
    setMargins(verticalLayout_12, 0, 0, 0, 0, 0);
    playbackWidget = named(new QWidget(tabPlayback), "playbackWidget");
    verticalLayout_12->addWidget(playbackWidget);
    tabWidget->addTab(tabPlayback, QString());

    // The layout has this one cell, so the tab widget fills the central widget completely.
    gridLayout_3->addWidget(tabWidget, 0, 0, 1, 1);
    w->setCentralWidget(centralWidget);
}

// Creates the menus with their parents but leaves them empty and out of sight. A parent alone does
// not show a menu: fillMenus has to add its menuAction to the bar or to the outer menu. Titles
// come from retranslateUi.
void Ui_MainWindow::setupMenus(QMainWindow *w)
{
    menuBar = named(new QMenuBar(w), "menuBar");
    menuBar->setStyleSheet(QLatin1String(kMenuBarStyle));
    menuSetup = named(new QMenu(menuBar), "menuSetup");
    menuView = named(new QMenu(menuBar), "menuView");
    menuSite = named(new QMenu(menuBar), "menuSite");
    menuScreen = named(new QMenu(menuBar), "menuScreen");
    // A submenu of the screen menu, as is menuAspectRatio, while menuForm belongs to the layout
    // menu. The picture set on a submenu appears on its entry in the outer menu.
    menuChange_Format = named(new QMenu(menuScreen), "menuChange_Format");
    menuChange_Format->setIcon(menuIcon("menu_change fomat.png"));
    menuAspectRatio = named(new QMenu(menuScreen), "menuAspectRatio");
    menuAspectRatio->setIcon(menuIcon("aspect ratio.png"));
    menuLayout = named(new QMenu(menuBar), "menuLayout");
    menuForm = named(new QMenu(menuLayout), "menuForm");
    menuForm->setIcon(menuIcon("menu_form.png"));
    menuHelp = named(new QMenu(menuBar), "menuHelp");
    menuSearch = named(new QMenu(menuBar), "menuSearch");
    w->setMenuBar(menuBar);
}

// Builds the list of sites, the source for dragging. The first of three docks added to the left
// area; the favourite and map docks follow it there in the order of the calls in setupUi.
void Ui_MainWindow::setupSiteDock(QMainWindow *w)
{
    dockRSite = newDock(w, "dockRSite", QSize(80, 138), QSize(kNoMaximum, kNoMaximum),
                        Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dockRSiteContents = newContents("dockRSiteContents");
    vlSite = named(new QVBoxLayout(dockRSiteContents), "vlSite");
    gboxRSiteControl = listStrip(dockRSiteContents, vlSite, "gboxRSiteControl", &hLayoutSiteList, "hLayoutSiteList");
    editRemoteSiteSearch = searchField(gboxRSiteControl, "editRemoteSiteSearch");
    hLayoutSiteList->addWidget(editRemoteSiteSearch);
    btnRSiteSearch = stripButton(gboxRSiteControl, "btnRSiteSearch", ":/img/22X22_penel toolbar/22X22_find.png");
    hLayoutSiteList->addWidget(btnRSiteSearch);
    // The stretching gap stands before the refresh button, so that button goes to the right end
    // while the search field and its button stay on the left. The other two strips have the gap
    // last instead.
    hLayoutSiteList->addItem(spacer(40, 22, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnRSiteRefresh = stripButton(gboxRSiteControl, "btnRSiteRefresh", ":/img/image effect/23X21_reset.png");
    hLayoutSiteList->addWidget(btnRSiteRefresh);

    treeRSite = listTree(dockRSiteContents, "treeRSite", 1);
    treeRSite->setDragEnabled(true);
    // Items can be dragged out of this tree but not dropped on it. The favourite and map trees are
    // set to DropOnly, which makes them the matching targets.
    treeRSite->setDragDropMode(QAbstractItemView::DragOnly);
    treeRSite->setDefaultDropAction(Qt::MoveAction);
    treeRSite->setAlternatingRowColors(false);
    // A negative delay switches off the opening of a closed branch when a dragged item is held
    // over it.
    treeRSite->setAutoExpandDelay(-1);
    treeRSite->header()->setDefaultSectionSize(100);
    vlSite->addWidget(treeRSite);

    dockRSite->setWidget(dockRSiteContents);
    w->addDockWidget(Qt::LeftDockWidgetArea, dockRSite);
}

// Builds the table of site states with 8 columns, to match the 8 header texts in retranslateDocks.
// This dock is limited to the top and bottom areas.
void Ui_MainWindow::setupStatusDock(QMainWindow *w)
{
    dockStatusView = newDock(w, "dockStatusView", QSize(258, 265), QSize(kNoMaximum, kNoMaximum),
                             Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea, true);
    dockSViewContents = newContents("dockSViewContents");
    // The three minimum sizes depend on each other. The table needs 256 by 234; the margin of 1 on
    // each side makes that 258 by 236 for the contents, and the dock minimum of 265 leaves 29
    // pixels of height for its title. Raise one and the outer ones have to follow.
    dockSViewContents->setMinimumSize(258, 236);
    horizontalLayout = named(new QHBoxLayout(dockSViewContents), "horizontalLayout");
    setMargins(horizontalLayout, 1, 1, 1, 1, 1);

    tableSiteStatusWidget = logTable(dockSViewContents, "tableSiteStatusWidget", 8);
    tableSiteStatusWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tableSiteStatusWidget->setMinimumSize(256, 234);
    tableSiteStatusWidget->horizontalHeader()->setDefaultSectionSize(120);
    tableSiteStatusWidget->horizontalHeader()->setMinimumSectionSize(30);
    tableSiteStatusWidget->horizontalHeader()->setStretchLastSection(true);
    // Rows are 88 pixels high here against 20 in the tables of the log docks. The vertical header
    // is hidden by logTable, but its section size still sets the row height.
    tableSiteStatusWidget->verticalHeader()->setDefaultSectionSize(88);
    tableSiteStatusWidget->verticalHeader()->setMinimumSectionSize(22);
    horizontalLayout->addWidget(tableSiteStatusWidget);

    dockStatusView->setWidget(dockSViewContents);
    w->addDockWidget(Qt::BottomDockWidgetArea, dockStatusView);
}

// Same shape as the site dock, with more buttons in the strip and two tree columns. The tree
// accepts drops and starts no drags.
void Ui_MainWindow::setupFavoriteDock(QMainWindow *w)
{
    dockFSite = newDock(w, "dockFSite", QSize(80, 169), QSize(kNoMaximum, kNoMaximum),
                        Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dockFSiteContents = newContents("dockFSiteContents");
    vlFavoriteSite = named(new QVBoxLayout(dockFSiteContents), "vlFavoriteSite");
    gboxFSiteControl = listStrip(dockFSiteContents, vlFavoriteSite, "gboxFSiteControl", &hLayoutFavoriteGroup,
                                 "hLayoutFavoriteGroup");
    editFavoriteSnapshotSearch = searchField(gboxFSiteControl, "editFavoriteSnapshotSearch");
    hLayoutFavoriteGroup->addWidget(editFavoriteSnapshotSearch);
    btnFSiteSearch = stripButton(gboxFSiteControl, "btnFSiteSearch", ":/img/22X22_penel toolbar/22X22_find.png");
    hLayoutFavoriteGroup->addWidget(btnFSiteSearch);
    btnFSiteAddNew = stripButton(gboxFSiteControl, "btnFSiteAddNew", ":/img/menu_toolbar/menu_add favorite.png");
    hLayoutFavoriteGroup->addWidget(btnFSiteAddNew);
    btnFSiteEdit = stripButton(gboxFSiteControl, "btnFSiteEdit", ":/img/22X22_penel toolbar/22X22_change.png");
    hLayoutFavoriteGroup->addWidget(btnFSiteEdit);
    btnFSiteRemove = stripButton(gboxFSiteControl, "btnFSiteRemove", ":/img/22X22_penel toolbar/22X22_remove.png");
    hLayoutFavoriteGroup->addWidget(btnFSiteRemove);
    // Takes up the spare width at the right end, so the field and the four buttons stay together
    // on the left when the dock is made wider.
    hLayoutFavoriteGroup->addItem(spacer(40, 22, QSizePolicy::Expanding, QSizePolicy::Minimum));

    treeFSite = listTree(dockFSiteContents, "treeFSite", 2);
    treeFSite->setDragDropMode(QAbstractItemView::DropOnly);
    vlFavoriteSite->addWidget(treeFSite);

    dockFSite->setWidget(dockFSiteContents);
    w->addDockWidget(Qt::LeftDockWidgetArea, dockFSite);
}

// The third list dock. It shares strip and tree helpers with the site and favourite docks, so a
// change in listStrip or listTree shows in the three of them.
void Ui_MainWindow::setupMapDock(QMainWindow *w)
{
    dockMap = newDock(w, "dockMap", QSize(80, 169), QSize(kNoMaximum, kNoMaximum),
                      Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dockMapContents = newContents("dockMapContents");
    verticalLayout = named(new QVBoxLayout(dockMapContents), "verticalLayout");
    gboxMapControl = listStrip(dockMapContents, verticalLayout, "gboxMapControl", &hLayoutMapList, "hLayoutMapList");
    editMapListSearch = searchField(gboxMapControl, "editMapListSearch");
    hLayoutMapList->addWidget(editMapListSearch);
    btnMapListSearch = stripButton(gboxMapControl, "btnMapListSearch", ":/img/22X22_penel toolbar/22X22_find.png");
    hLayoutMapList->addWidget(btnMapListSearch);
    btnMapEdit = stripButton(gboxMapControl, "btnMapEdit", ":/img/menu_toolbar/map-editor.png");
    hLayoutMapList->addWidget(btnMapEdit);
    hLayoutMapList->addItem(spacer(98, 22, QSizePolicy::Expanding, QSizePolicy::Minimum));

    treeMapView = listTree(dockMapContents, "treeMapView", 1);
    treeMapView->setDragDropMode(QAbstractItemView::DropOnly);
    treeMapView->header()->setCascadingSectionResizes(false);
    treeMapView->header()->setDefaultSectionSize(100);
    verticalLayout->addWidget(treeMapView);

    dockMap->setWidget(dockMapContents);
    w->addDockWidget(Qt::LeftDockWidgetArea, dockMap);
}

// Builds a dock of fixed width with four blocks from top to bottom: speed, movement pad, number
// row and function pad. Each block is a layout of its own that joins the column by addLayout, so
// the order of those calls is the order on screen.
void Ui_MainWindow::setupPtzDock(QMainWindow *w)
{
    dockPTZ = newDock(w, "dockPTZ", QSize(kRightDockWidth, 338), QSize(kRightDockWidth, kRightDockMaxHeight),
                      Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dockPTZContents = newContents("dockPTZContents");
    // The contents minimum of 310 against 338 for the dock leaves 28 pixels for the title. The
    // alarm output dock (156 and 184) and the image control dock (265 and 293) keep the same
    // difference.
    dockPTZContents->setMinimumSize(kRightDockWidth, 310);
    dockPTZContents->setMaximumSize(kRightDockWidth, kNoMaximum);
    verticalLayout_9 = named(new QVBoxLayout(dockPTZContents), "verticalLayout_9");
    setMargins(verticalLayout_9, 1, 0, 0, 0, 0);
    QWidget *p = dockPTZContents;
    const int unset = -1;
    auto margins = [&](QLayout *layout, int spacing, int l, int t, int r, int b) {
        // An unset margin of a nested layout is 0.
        setMargins(layout, spacing, l == unset ? 0 : l, t == unset ? 0 : t, r == unset ? 0 : r, b == unset ? 0 : b);
    };

    // 1. Speed row.
    horizontalLayout_5 = named(new QHBoxLayout(), "horizontalLayout_5");
    // Reads as spacing 6, left 0, top 6, right 0, bottom 6, because the two unset values turn into
    // 0.
    margins(horizontalLayout_5, 6, unset, 6, unset, 6);
    horizontalLayout_5->addItem(spacer(38, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    boxPTZSelectSpeed = named(new QComboBox(p), "boxPTZSelectSpeed");
    boxPTZSelectSpeed->setMinimumSize(75, 20);
    boxPTZSelectSpeed->setMaximumSize(kNoMaximum, 20);
    boxPTZSelectSpeed->setMaxVisibleItems(6);
    horizontalLayout_5->addWidget(boxPTZSelectSpeed);
    horizontalLayout_5->addItem(spacer(48, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_9->addLayout(horizontalLayout_5);

    // 2. Movement pad.
    gridLayout_4 = named(new QGridLayout(), "gridLayout_4");
    margins(gridLayout_4, 0, unset, 5, unset, 15);
    // Describes a button of either pad. The order is key, fixed, checkable, while square30 takes
    // fixed, checkable, key, so the loops name the fields one by one. The entries are filled by
    // position, and two swapped flags would still compile.
    struct Pad { QPushButton **button; const char *name; int row, column; const char *iconPath, *key; bool fixed, checkable; };
    // Zoom, focus and iris sit in columns 1 and 2, the remaining buttons in columns 4 to 7. The
    // keys share the window with those from setupActions, so a new key has to differ from both
    // sets: Qt treats a key used twice in a window as ambiguous and triggers neither in the normal
    // way.
    const Pad movement[] = {
        {&btnPtzZoomIn, "btnPtzZoomIn", 0, 1, ":/img/ptz/tele_on.png", "Ctrl+T", true, false},
        {&btnPtzZoomOut, "btnPtzZoomOut", 0, 2, ":/img/ptz/wide_off.png", "Ctrl+W", true, false},
        {&btnPtzGrapControl, "btnPtzGrapControl", 0, 4, ":/img/ptz/v2 PTZ_off.png", "Ctrl+P", true, false},
        {&btnPtzMoveLeftUp, "btnPtzMoveLeftUp", 0, 5, ":/img/ptz/left up_off.png", nullptr, true, false},
        {&btnPtzMoveUp, "btnPtzMoveUp", 0, 6, ":/img/ptz/up_off.png", nullptr, true, false},
        {&btnPtzMoveRightUp, "btnPtzMoveRightUp", 0, 7, ":/img/ptz/right up_off.png", nullptr, true, false},
        {&btnPtzFocusIn, "btnPtzFocusIn", 1, 1, ":/img/ptz/far_off.png", "Ctrl+N", true, false},
        {&btnPtzFocusOut, "btnPtzFocusOut", 1, 2, ":/img/ptz/near_off.png", "Ctrl+F", true, false},
        {&btnPtzEasyFocus, "btnPtzEasyFocus", 1, 4, ":/img/ptz/RF_off.png", nullptr, true, false},
        {&btnPtzMoveLeft, "btnPtzMoveLeft", 1, 5, ":/img/ptz/left_off.png", nullptr, true, false},
        {&btnPtzMenu, "btnPtzMenu", 1, 6, ":/img/ptz/menu_off.png", "Ctrl+M", true, false},
        {&btnPtzMoveRight, "btnPtzMoveRight", 1, 7, ":/img/ptz/right_off.png", nullptr, true, false},
        {&btnPtzIrisIn, "btnPtzIrisIn", 2, 1, ":/img/ptz/open_off.png", "Ctrl+O", true, false},
        {&btnPtzIrisOut, "btnPtzIrisOut", 2, 2, ":/img/ptz/close_off.png", "Ctrl+C", true, false},
        {&btnPtzEscape, "btnPtzEscape", 2, 4, ":/img/ptz/esc_off.png", "Ctrl+E", false, true},
        {&btnPtzMoveLeftDown, "btnPtzMoveLeftDown", 2, 5, ":/img/ptz/left down_off.png", nullptr, true, false},
        {&btnPtzMoveDown, "btnPtzMoveDown", 2, 6, ":/img/ptz/down_off.png", nullptr, true, false},
        {&btnPtzMoveRightDown, "btnPtzMoveRightDown", 2, 7, ":/img/ptz/right down_off.png", nullptr, true, false},
    };
    for (const Pad &pad : movement) {
        *pad.button = square30(p, pad.name, pad.iconPath, pad.fixed, pad.checkable, pad.key);
        gridLayout_4->addWidget(*pad.button, pad.row, pad.column, 1, 1);
    }
    // The easy-focus key is translatable (set by the re-translation); its tool tip is fixed.
    btnPtzEasyFocus->setToolTip(QStringLiteral("Ctrl+Z"));
    // Columns 0 and 8 hold stretching gaps that centre the pad, and column 3 holds a fixed gap of
    // 13 between its two halves. One item in row 1 is enough, because the width applies to the
    // whole column.
    gridLayout_4->addItem(spacer(3, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0, 1, 1);
    gridLayout_4->addItem(spacer(3, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 8, 1, 1);
    gridLayout_4->addItem(spacer(13, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 3, 1, 1);
    for (int column : {1, 2, 4, 5, 6})
        gridLayout_4->setColumnMinimumWidth(column, 31);
    // These are lower limits. The buttons are 30 pixels high, so a row that holds them does not
    // become lower than that, even where 25 or 28 is given.
    gridLayout_4->setRowMinimumHeight(0, 30);
    gridLayout_4->setRowMinimumHeight(1, 25);
    gridLayout_4->setRowMinimumHeight(2, 28);
    verticalLayout_9->addLayout(gridLayout_4);

    // 3. Number row.
    horizontalLayout_19 = named(new QHBoxLayout(), "horizontalLayout_19");
    margins(horizontalLayout_19, 10, unset, 6, unset, 0);
    horizontalLayout_19->addItem(spacer(13, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The field has a fixed policy with a width of at least 150, and the stretching gaps on both
    // sides keep it and the backspace button in the middle of the row.
    editPtzNumber = named(new QLineEdit(p), "editPtzNumber");
    editPtzNumber->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    editPtzNumber->setMinimumSize(150, 24);
    editPtzNumber->setMaximumSize(kNoMaximum, 24);
    horizontalLayout_19->addWidget(editPtzNumber);
    btnPtzNumberBackspace = named(new QPushButton(p), "btnPtzNumberBackspace");
    btnPtzNumberBackspace->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnPtzNumberBackspace->setMinimumSize(20, 20);
    btnPtzNumberBackspace->setMaximumSize(20, 20);
    btnPtzNumberBackspace->setIcon(icon(QStringLiteral(":/img/ptz/backk space.png")));
    btnPtzNumberBackspace->setIconSize(QSize(24, 24));
    horizontalLayout_19->addWidget(btnPtzNumberBackspace);
    horizontalLayout_19->addItem(spacer(17, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_9->addLayout(horizontalLayout_19);

    // 4. Function pad.
    gridLayoutPTZFunction = named(new QGridLayout(), "gridLayoutPTZFunction");
    // Here the left margin is 3, the top 5, the right 0 given outright, and the bottom 0 through
    // unset.
    margins(gridLayoutPTZFunction, 0, 3, 5, 0, unset);
    // A digit block in columns 1 to 3 and function buttons in columns 5 to 7. The digits cannot be
    // checked while the function buttons can, so the latter keep showing their state after a
    // click. No entry asks for the fixed policy; the size limits in square30 hold the buttons at
    // 30 by 30 anyway.
    const Pad functions[] = {
        {&btnPtzNumber1, "btnPtzNumber1", 0, 1, ":/img/ptz/1_off.png", nullptr, false, false},
        {&btnPtzNumber2, "btnPtzNumber2", 0, 2, ":/img/ptz/2_off.png", nullptr, false, false},
        {&btnPtzNumber3, "btnPtzNumber3", 0, 3, ":/img/ptz/3_off.png", nullptr, false, false},
        {&btnPtzPreset, "btnPtzPreset", 0, 5, ":/img/ptz/preset_off.png", nullptr, false, true},
        {&btnPtzScan, "btnPtzScan", 0, 6, ":/img/ptz/scan_off.png", nullptr, false, true},
        {&btnPtzTurbo, "btnPtzTurbo", 0, 7, ":/img/ptz/turbo_off.png", nullptr, false, true},
        {&btnPtzNumber4, "btnPtzNumber4", 1, 1, ":/img/ptz/4_off.png", nullptr, false, false},
        {&btnPtzNumber5, "btnPtzNumber5", 1, 2, ":/img/ptz/5_off.png", nullptr, false, false},
        {&btnPtzNumber6, "btnPtzNumber6", 1, 3, ":/img/ptz/6_off.png", nullptr, false, false},
        {&btnPtzTour, "btnPtzTour", 1, 5, ":/img/ptz/tour_off.png", nullptr, false, true},
        {&btnPtzPattern, "btnPtzPattern", 1, 6, ":/img/ptz/pattern_off.png", nullptr, false, true},
        {&btnPtzHome, "btnPtzHome", 1, 7, ":/img/ptz/home_off.png", "Alt+0", false, true},
        {&btnPtzNumber7, "btnPtzNumber7", 2, 1, ":/img/ptz/7_off.png", nullptr, false, false},
        {&btnPtzNumber8, "btnPtzNumber8", 2, 2, ":/img/ptz/8_off.png", nullptr, false, false},
        {&btnPtzNumber9, "btnPtzNumber9", 2, 3, ":/img/ptz/9_off.png", nullptr, false, false},
        {&btnPtzAlarm, "btnPtzAlarm", 2, 5, ":/img/ptz/alarm_off.png", nullptr, false, true},
        {&btnPtzOn, "btnPtzOn", 2, 6, ":/img/ptz/relayon_off.png", nullptr, false, true},
        {&btnPtzOff, "btnPtzOff", 2, 7, ":/img/ptz/relayoff_off.png", nullptr, false, true},
        {&btnPtzNumber0, "btnPtzNumber0", 3, 2, ":/img/ptz/0_off.png", nullptr, false, false},
        {&btnPtzShift, "btnPtzShift", 3, 5, ":/img/ptz/shift_off.png", "Ctrl+S", false, true},
        {&btnPtzEnter, "btnPtzEnter", 3, 7, ":/img/ptz/enter_off.png", "Ctrl+R", false, true},
    };
    for (const Pad &pad : functions) {
        *pad.button = square30(p, pad.name, pad.iconPath, pad.fixed, pad.checkable, pad.key);
        gridLayoutPTZFunction->addWidget(*pad.button, pad.row, pad.column, 1, 1);
    }
    gridLayoutPTZFunction->addItem(spacer(45, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0, 1, 1);
    gridLayoutPTZFunction->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4, 1, 1);
    gridLayoutPTZFunction->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 8, 1, 1);
    // Row 4 lies below the last buttons and stretches downwards, so a taller dock gains empty
    // space at the bottom of the pad.
    gridLayoutPTZFunction->addItem(spacer(20, 3, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 3, 1, 1);
    for (int column : {1, 2, 5, 6, 7})
        gridLayoutPTZFunction->setColumnMinimumWidth(column, 30);
    // One height per button row. The loop bound of 4 must match the length of this list; row 4 is
    // the stretching gap and gets no height.
    const int rowHeights[] = {29, 23, 28, 25};
    for (int row = 0; row < 4; ++row)
        gridLayoutPTZFunction->setRowMinimumHeight(row, rowHeights[row]);
    verticalLayout_9->addLayout(gridLayoutPTZFunction);

    dockPTZ->setWidget(dockPTZContents);
    w->addDockWidget(Qt::RightDockWidgetArea, dockPTZ);
}

// Builds the switches for four alarm outputs as a grid: a column per output with its number, state
// picture, On button and Off button below one another.
void Ui_MainWindow::setupAlarmOutDock(QMainWindow *w)
{
    dockAlarmOutControl = newDock(w, "dockAlarmOutControl", QSize(kRightDockWidth, 184),
                                  QSize(kRightDockWidth, kRightDockMaxHeight),
                                  Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dockAControlContents = newContents("dockAControlContents");
    dockAControlContents->setMinimumSize(kRightDockWidth, 156);
    dockAControlContents->setMaximumSize(kRightDockWidth, kNoMaximum);
    QWidget *p = dockAControlContents;
    verticalLayout_3 = named(new QVBoxLayout(p), "verticalLayout_3");
    setMargins(verticalLayout_3, 6, 1, 1, 1, 1);
    gridLayout = named(new QGridLayout(), "gridLayout");
    setMargins(gridLayout, 6, 6, 10, 6, 6);

    // The lists that follow run in parallel: index i in each belongs to output i + 1. Another
    // output needs an entry in every list, a higher loop bound and a new column for the right-hand
    // gap.
    QLabel **numbers[] = {&labelTemp, &label_14, &label_15, &label_16};
    const char *numberNames[] = {"labelTemp", "label_14", "label_15", "label_16"};
    QLabel **status[] = {&labelAlarmOutStatus1, &labelAlarmOutStatus2, &labelAlarmOutStatus3, &labelAlarmOutStatus4};
    const char *statusNames[] = {"labelAlarmOutStatus1", "labelAlarmOutStatus2", "labelAlarmOutStatus3",
                                 "labelAlarmOutStatus4"};
    const QSize statusMaximum[] = {QSize(30, 31), QSize(30, 30), QSize(30, 32), QSize(30, 30)};
    QPushButton **onButtons[] = {&btnAlarmOutOn1, &btnAlarmOutOn2, &btnAlarmOutOn3, &btnAlarmOutOn4};
    const char *onNames[] = {"btnAlarmOutOn1", "btnAlarmOutOn2", "btnAlarmOutOn3", "btnAlarmOutOn4"};
    QPushButton **offButtons[] = {&btnAlarmOutOff1, &btnAlarmOutOff2, &btnAlarmOutOff3, &btnAlarmOutOff4};
    const char *offNames[] = {"btnAlarmOutOff1", "btnAlarmOutOff2", "btnAlarmOutOff3", "btnAlarmOutOff4"};
    for (int i = 0; i < 4; ++i) {
        // Outputs 1 to 4 land in columns 2 to 5. Column 0 and column 6 hold the stretching gaps
        // that centre them.
        const int column = 2 + i;
        *numbers[i] = named(new QLabel(p), numberNames[i]);
        (*numbers[i])->setText(QString::number(i + 1));
        (*numbers[i])->setAlignment(Qt::AlignCenter);
        // The number is plain text set here and is not touched by the translation. Grid row 0 is
        // for numbers, 1 for the state, 3 for On and 4 for Off; row 2 stays empty.
        gridLayout->addWidget(*numbers[i], 0, column, 1, 1);

        *status[i] = named(new QLabel(p), statusNames[i]);
        (*status[i])->setMinimumSize(30, 30);
        (*status[i])->setMaximumSize(statusMaximum[i]);
        (*status[i])->setPixmap(QPixmap(QStringLiteral(":/img/alarm out/23X21_alarm.png")));
        (*status[i])->setAlignment(Qt::AlignCenter);
        gridLayout->addWidget(*status[i], 1, column, 1, 1);

        *onButtons[i] = square30(p, onNames[i], nullptr, true);
        // Made without a picture, because retranslateDocks writes "On" and "Off" on these buttons.
        gridLayout->addWidget(*onButtons[i], 3, column, 1, 1);
        *offButtons[i] = square30(p, offNames[i], nullptr, true);
        gridLayout->addWidget(*offButtons[i], 4, column, 1, 1);
    }
    gridLayout->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0, 1, 1);
    gridLayout->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 6, 1, 1);
    // Lies below the Off buttons and takes up the spare height, which keeps the grid at the top of
    // the dock.
    gridLayout->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 2, 1, 1);
    verticalLayout_3->addLayout(gridLayout);

    dockAlarmOutControl->setWidget(dockAControlContents);
    w->addDockWidget(Qt::RightDockWidgetArea, dockAlarmOutControl);
}

// Builds the image control dock: four slider rows, below them the deinterlace choice and three
// buttons, and at the bottom a box for the digital zoom. The rows come from a table, so a new
// control needs an entry there and one in colourRows for its tool tip.
void Ui_MainWindow::setupColorDock(QMainWindow *w)
{
    dockColorControl = newDock(w, "dockColorControl", QSize(kRightDockWidth, 293),
                               QSize(kRightDockWidth, kRightDockMaxHeight),
                               Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dockCControlContents = newContents("dockCControlContents");
    dockCControlContents->setMinimumSize(kRightDockWidth, 265);
    dockCControlContents->setMaximumSize(kRightDockWidth, kNoMaximum);
    QWidget *p = dockCControlContents;
    gridLayout_11 = named(new QGridLayout(p), "gridLayout_11");
    setMargins(gridLayout_11, 6, 3, 3, 3, 3);

    gridLayout_10 = named(new QGridLayout(), "gridLayout_10");
    gridLayout_10->setSpacing(6);
    // Set after setSpacing, which would write both gaps. The result is 6 between columns and 12
    // between rows; gridLayout_2 ends up with 6 and 8 in the same way.
    gridLayout_10->setVerticalSpacing(12);
    gridLayout_2 = named(new QGridLayout(), "gridLayout_2");
    setMargins(gridLayout_2, 6, 3, 3, 3, 3);
    gridLayout_2->setVerticalSpacing(8);

    // One slider line: picture, slider, picture, number. The double pointers are the members to
    // fill, the four integers go to colourSlider as minimum, maximum, step and start value.
    struct Row {
        QLabel **left; const char *leftName, *leftPixmap;
        QSlider **slider; const char *sliderName; int minimum, maximum, step, value;
        QLabel **right; const char *rightName, *rightPixmap;
        QLabel **valueLabel; const char *valueName;
    };
    // The pictures on the right are held in members named labelColorControlBrightness_2 to _5 for
    // all four rows, so _3 belongs to contrast, _4 to hue and _5 to saturation. Saturation runs
    // from -50 to 50 around 0; the other three run from 0 to 100 and start at 50.
    const Row rows[] = {
        {&labelColorControlBrightness, "labelColorControlBrightness", ":/img/color control/23X21_bright 2.png",
         &slideColorControlBrightness, "slideColorControlBrightness", 0, 100, 10, 50,
         &labelColorControlBrightness_2, "labelColorControlBrightness_2", ":/img/color control/23X21_bright 1.png",
         &valueColorControlBrightness, "valueColorControlBrightness"},
        {&labelColorControlContrast, "labelColorControlContrast", ":/img/color control/23X21_contrast 1.png",
         &slideColorControlContrast, "slideColorControlContrast", 0, 100, 10, 50,
         &labelColorControlBrightness_3, "labelColorControlBrightness_3", ":/img/color control/23X21_contrast 2.png",
         &valueColorControlContrast, "valueColorControlContrast"},
        {&labelColorControlHue, "labelColorControlHue", ":/img/color control/23X21_hue warm.png",
         &slideColorControlHue, "slideColorControlHue", 0, 100, 5, 50,
         &labelColorControlBrightness_4, "labelColorControlBrightness_4", ":/img/color control/23X21_hue cold.png",
         &valueColorControlHue, "valueColorControlHue"},
        {&labelColorControlSaturation, "labelColorControlSaturation", ":/img/color control/23X21_saturation gray.png",
         &slideColorControlSaturation, "slideColorControlSaturation", -50, 50, 10, 0,
         &labelColorControlBrightness_5, "labelColorControlBrightness_5",
         ":/img/color control/23X21_saturation color.png", &valueColorControlSaturation, "valueColorControlSaturation"},
    };
    int rowIndex = 0;
    // Besides creating the widgets, each pass writes the start value into the number label, so
    // slider and number agree from the beginning: 50, 50, 50 and 0.
    for (const Row &row : rows) {
        *row.left = pictureLabel(p, row.leftName, row.leftPixmap);
        *row.slider = colourSlider(p, row.sliderName, row.minimum, row.maximum, row.step, row.value);
        *row.right = pictureLabel(p, row.rightName, row.rightPixmap);
        *row.valueLabel = pictureLabel(p, row.valueName, nullptr, true);
        (*row.valueLabel)->setText(QString::number(row.value));
        gridLayout_2->addWidget(*row.left, rowIndex, 0, 1, 1);
        gridLayout_2->addWidget(*row.slider, rowIndex, 1, 1, 1);
        gridLayout_2->addWidget(*row.right, rowIndex, 2, 1, 1);
        gridLayout_2->addWidget(*row.valueLabel, rowIndex, 3, 1, 1);
        ++rowIndex;
    }
    // Spans the three columns of the outer grid. The row below uses those columns for gap,
    // controls and gap, which centres the controls under the sliders.
    gridLayout_10->addLayout(gridLayout_2, 0, 0, 1, 3);

    gridLayout_10->addItem(spacer(18, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0, 1, 1);
    verticalLayout_2 = named(new QVBoxLayout(), "verticalLayout_2");
    verticalLayout_2->setSpacing(6);
    horizontalLayout_10 = named(new QHBoxLayout(), "horizontalLayout_10");
    horizontalLayout_10->setSpacing(6);
    labelImageEffectDeinterlace = named(new QLabel(p), "labelImageEffectDeinterlace");
    labelImageEffectDeinterlace->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout_10->addWidget(labelImageEffectDeinterlace);
    boxImageEffectDeinterlace = named(new QComboBox(p), "boxImageEffectDeinterlace");
    horizontalLayout_10->addWidget(boxImageEffectDeinterlace);
    verticalLayout_2->addLayout(horizontalLayout_10);

    horizontalLayout_4 = named(new QHBoxLayout(), "horizontalLayout_4");
    horizontalLayout_4->setSpacing(6);
    // Creates a button and also appends it to horizontalLayout_4, so that layout has to exist
    // first and the order of the three calls is the order from left to right.
    auto colourButton = [&](const char *name, const char *iconPath, bool fixedHeight) {
        auto *button = named(new QPushButton(p), name);
        if (fixedHeight)
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setMinimumSize(30, 30);
        button->setMaximumSize(50, kNoMaximum);
        button->setIcon(icon(QLatin1String(iconPath)));
        // The pictures at their own size: shrunk to the default 16 pixels they
        // are too small to make out.
        button->setIconSize(QSize(23, 21));
        horizontalLayout_4->addWidget(button);
        return button;
    };
    btnColorControlUndo = colourButton("btnColorControlUndo", ":/img/color control/23X21_undo.png", true);
    btnColorControlSave = colourButton("btnColorControlSave", ":/img/color control/23X21_save.png", true);
    btnColorControlReset = colourButton("btnColorControlReset", ":/img/color control/23X21_reset.png", false);
    verticalLayout_2->addLayout(horizontalLayout_4);
    gridLayout_10->addLayout(verticalLayout_2, 1, 1, 1, 1);
    gridLayout_10->addItem(spacer(18, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2, 1, 1);
    gridLayout_11->addLayout(gridLayout_10, 0, 0, 1, 1);

    horizontalLayout_14 = named(new QHBoxLayout(), "horizontalLayout_14");
    horizontalLayout_14->addItem(spacer(13, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // An empty box of exactly 190 by 145, centred by the gaps on both sides. Just its frame and
    // title are made here.
    groupBoxDigitalZoom = named(new QGroupBox(p), "groupBoxDigitalZoom");
    groupBoxDigitalZoom->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    groupBoxDigitalZoom->setMinimumSize(190, 145);
    groupBoxDigitalZoom->setMaximumSize(190, 145);
    horizontalLayout_14->addWidget(groupBoxDigitalZoom);
    horizontalLayout_14->addItem(spacer(13, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    gridLayout_11->addLayout(horizontalLayout_14, 1, 0, 1, 1);
    gridLayout_11->addItem(spacer(20, 35, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0, 1, 1);

    dockColorControl->setWidget(dockCControlContents);
    w->addDockWidget(Qt::RightDockWidgetArea, dockColorControl);
}

namespace {

// The shared shape of the event and system views.
struct LogDockParts {
    // This struct is filled by position from long lists in setupEventDock and setupSystemDock. The
    // order of its fields is therefore a contract with both callers: two entries of the same type
    // that change places compile without a word and put a widget into the wrong member.
    QVBoxLayout **outer, **inner;
    const char *outerName, *innerName;
    // The row holds, from left to right, the pin button, the pair for the site, the pair for the
    // category, a stretching gap and the save and print buttons.
    QHBoxLayout **row, **sitePair, **categoryPair, **savePrint;
    const char *rowName, *sitePairName, *categoryPairName, *savePrintName;
    QPushButton **pin; const char *pinName;
    QLabel **siteLabel; const char *siteLabelName;
    QComboBox **siteBox; const char *siteBoxName;
    QLabel **categoryLabel; const char *categoryLabelName;
    QComboBox **categoryBox; const char *categoryBoxName;
    QPushButton **save; const char *saveName;
    QPushButton **print; const char *printName;
    // The table needs 4 columns, as buildLogDock creates 4 and retranslateDocks writes 4 header
    // texts for each of the two views.
    QTableWidget **table; const char *tableName;
};

// Builds the inside of a log dock on p and stores each part through the pointers in d. Those point
// at members of Ui_MainWindow, so the parts can be used by name afterwards. Texts and combo box
// entries are left to retranslateDocks; p is handed to the dock by the caller.
void buildLogDock(QWidget *p, const LogDockParts &d)
{
    *d.outer = named(new QVBoxLayout(p), d.outerName);
    setMargins(*d.outer, 8, 1, 6, 1, 1);
    *d.inner = named(new QVBoxLayout(), d.innerName);
    (*d.inner)->setSpacing(5);

    *d.row = named(new QHBoxLayout(), d.rowName);
    (*d.row)->setSpacing(30);
    // Held in a local variable while it is set up, then stored in the member. Minimum and maximum
    // are both 23 by 20, so neither the stretch factors nor the size increment can change its
    // size.
    auto *pin = named(new QPushButton(p), d.pinName);
    QSizePolicy pinPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pinPolicy.setHorizontalStretch(23);
    pinPolicy.setVerticalStretch(21);
    pin->setSizePolicy(pinPolicy);
    pin->setMinimumSize(23, 20);
    pin->setMaximumSize(23, 20);
    pin->setSizeIncrement(23, 21);
    pin->setBaseSize(23, 21);
    pin->setFlat(true);
    pin->setStyleSheet(QString());
    pin->setIcon(icon(QStringLiteral(":/img/etc/unpin-icon.png")));
    pin->setIconSize(QSize(20, 18));
    pin->setCheckable(false);
    *d.pin = pin;
    (*d.row)->addWidget(pin);

    *d.sitePair = named(new QHBoxLayout(), d.sitePairName);
    // The wide left margin of 8 and the spacing of 14 set the pair off from its neighbour. The
    // site box may grow with the dock, while the category box below has a fixed policy.
    setMargins(*d.sitePair, 14, 8, 2, 0, 2);
    *d.siteLabel = named(new QLabel(p), d.siteLabelName);
    (*d.siteLabel)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    (*d.siteLabel)->setMinimumSize(68, 20);
    (*d.siteLabel)->setMaximumSize(kNoMaximum, 20);
    (*d.siteLabel)->setAlignment(Qt::AlignCenter);
    (*d.sitePair)->addWidget(*d.siteLabel);
    *d.siteBox = named(new QComboBox(p), d.siteBoxName);
    (*d.siteBox)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    (*d.siteBox)->setMinimumSize(140, 20);
    (*d.siteBox)->setMaximumSize(kNoMaximum, 20);
    (*d.sitePair)->addWidget(*d.siteBox);
    (*d.row)->addLayout(*d.sitePair);

    *d.categoryPair = named(new QHBoxLayout(), d.categoryPairName);
    setMargins(*d.categoryPair, 14, 8, 2, 0, 2);
    *d.categoryLabel = named(new QLabel(p), d.categoryLabelName);
    (*d.categoryLabel)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    (*d.categoryLabel)->setMinimumSize(60, 20);
    (*d.categoryLabel)->setMaximumSize(kNoMaximum, 20);
    (*d.categoryLabel)->setAlignment(Qt::AlignCenter);
    (*d.categoryPair)->addWidget(*d.categoryLabel);
    *d.categoryBox = named(new QComboBox(p), d.categoryBoxName);
    (*d.categoryBox)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    (*d.categoryBox)->setMinimumSize(90, 20);
    (*d.categoryBox)->setMaximumSize(kNoMaximum, 20);
    (*d.categoryPair)->addWidget(*d.categoryBox);
    (*d.row)->addLayout(*d.categoryPair);

    (*d.row)->addItem(spacer(13, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    *d.savePrint = named(new QHBoxLayout(), d.savePrintName);
    setMargins(*d.savePrint, 1, 0, 0, 1, 0);
    *d.save = saveOrPrintButton(p, d.saveName, ":/img/menu_toolbar/menu_save screen.png");
    *d.print = saveOrPrintButton(p, d.printName, ":/img/menu_toolbar/print screen image.png");
    (*d.savePrint)->addWidget(*d.save);
    (*d.savePrint)->addWidget(*d.print);
    (*d.row)->addLayout(*d.savePrint);
    (*d.inner)->addLayout(*d.row);

    // Selection by whole rows comes from logTable; ExtendedSelection adds ranges and single rows
    // picked with Shift and Ctrl.
    auto *table = logTable(p, d.tableName, 4);
    table->setMinimumSize(320, 195);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->horizontalHeader()->setDefaultSectionSize(150);
    table->horizontalHeader()->setHighlightSections(true);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(20);
    table->verticalHeader()->setMinimumSectionSize(44);
    *d.table = table;
    (*d.inner)->addWidget(table);
    (*d.outer)->addLayout(*d.inner);
}

} // namespace

// Builds the event view from the shared shape and starts it at the bottom, though it may be docked
// on any side. Here verticalLayout_8 is the outer layout and verticalLayout_7 the inner one.
void Ui_MainWindow::setupEventDock(QMainWindow *w)
{
    dockEventView = newDock(w, "dockEventView", QSize(600, 270), QSize(kNoMaximum, kNoMaximum), Qt::AllDockWidgetAreas);
    dockEViewContents = newContents("dockEViewContents");
    buildLogDock(dockEViewContents,
                 {&verticalLayout_8, &verticalLayout_7, "verticalLayout_8", "verticalLayout_7",
                  &horizontalLayout_23, &horizontalLayout_17, &horizontalLayout_16, &hLayoutEventSavePrint,
                  "horizontalLayout_23", "horizontalLayout_17", "horizontalLayout_16", "hLayoutEventSavePrint",
                  &btnPin, "btnPin", &labelUnit, "labelUnit", &comboUnit, "comboUnit", &labelEvent, "labelEvent",
                  &comboEvent, "comboEvent", &btnSaveEvent, "btnSaveEvent", &btnPrintEvent, "btnPrintEvent",
                  &tableEventView, "tableEventView"});
    dockEventView->setWidget(dockEViewContents);
    w->addDockWidget(Qt::BottomDockWidgetArea, dockEventView);
}

// Twin of the event view with its own members. The numbering of the layouts runs the other way
// here: verticalLayout_10 is the outer one and verticalLayout_11 the inner one, which matters when
// entries are copied from one list to the other.
void Ui_MainWindow::setupSystemDock(QMainWindow *w)
{
    dockSystemView = newDock(w, "dockSystemView", QSize(600, 270), QSize(kNoMaximum, kNoMaximum), Qt::AllDockWidgetAreas);
    dockSysViewContents = newContents("dockSysViewContents");
    buildLogDock(dockSysViewContents,
                 {&verticalLayout_10, &verticalLayout_11, "verticalLayout_10", "verticalLayout_11",
                  &horizontalLayout_24, &horizontalLayout_18, &horizontalLayout_20, &hLayoutSystemSavePrint,
                  "horizontalLayout_24", "horizontalLayout_18", "horizontalLayout_20", "hLayoutSystemSavePrint",
                  &btnSPin, "btnSPin", &labelSUnit, "labelSUnit", &comboSUnit, "comboSUnit", &labelSystem,
                  "labelSystem", &comboSystem, "comboSystem", &btnSaveSystem, "btnSaveSystem", &btnPrintSystem,
                  "btnPrintSystem", &tableSystemView, "tableSystemView"});
    dockSystemView->setWidget(dockSysViewContents);
    w->addDockWidget(Qt::BottomDockWidgetArea, dockSystemView);
}

// Builds the list of recorded events with a filter line above it: category, time range, search,
// paging, then save and print. It does not use buildLogDock, because the line has other controls
// and the table has 2 columns.
void Ui_MainWindow::setupPlaybackEventDock(QMainWindow *w)
{
    dockPlaybackEventView = newDock(w, "dockPlaybackEventView", QSize(800, 153), QSize(kNoMaximum, kNoMaximum),
                                    Qt::AllDockWidgetAreas);
    dockLViewContents = newContents("dockLViewContents");
    QWidget *p = dockLViewContents;
    // A vertical layout, whatever the first letter of its name suggests: the filter line goes on
    // top and the table below.
    hLayoutPbEventContents = named(new QVBoxLayout(p), "hLayoutPbEventContents");
    setMargins(hLayoutPbEventContents, 4, 1, 6, 1, 1);
    horizontalLayout_9 = named(new QHBoxLayout(), "horizontalLayout_9");
    horizontalLayout_9->setSpacing(10);

    horizontalLayout_3 = named(new QHBoxLayout(), "horizontalLayout_3");
    setMargins(horizontalLayout_3, 6, 24, 0, 0, 0);
    labelLogFilter = named(new QLabel(p), "labelLogFilter");
    labelLogFilter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labelLogFilter->setMinimumSize(60, 20);
    labelLogFilter->setMaximumSize(60, 20);
    labelLogFilter->setAlignment(Qt::AlignCenter);
    horizontalLayout_3->addWidget(labelLogFilter);
    comboLog = named(new QComboBox(p), "comboLog");
    comboLog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    comboLog->setMinimumSize(0, 20);
    comboLog->setMaximumSize(kNoMaximum, 20);
    horizontalLayout_3->addWidget(comboLog);
    horizontalLayout_9->addLayout(horizontalLayout_3);

    // Makes a label with a time field beside it and appends the pair to horizontalLayout_9. The
    // caller passes the addresses of the members to fill. The two calls below have to come in the
    // order from, to, since that is the order on screen.
    auto timePair = [&](QHBoxLayout **layout, const char *layoutName, QLabel **label, const char *labelName,
                        int labelWidth, QTimeEdit **edit, const char *editName) {
        *layout = named(new QHBoxLayout(), layoutName);
        (*layout)->setSpacing(3);
        *label = named(new QLabel(p), labelName);
        (*label)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        (*label)->setMinimumSize(0, 20);
        (*label)->setMaximumSize(labelWidth, 20);
        (*label)->setAlignment(Qt::AlignCenter);
        (*layout)->addWidget(*label);
        *edit = named(new QTimeEdit(p), editName);
        (*edit)->setMinimumSize(0, 20);
        (*edit)->setMaximumSize(97, kNoMaximum);
        (*layout)->addWidget(*edit);
        horizontalLayout_9->addLayout(*layout);
    };
    timePair(&horizontalLayout_2, "horizontalLayout_2", &labelLogFrom, "labelLogFrom", 40, &logFrom, "logFrom");
    timePair(&horizontalLayout_6, "horizontalLayout_6", &labelLogTo, "labelLogTo", 20, &logTo, "logTo");

    logDst = named(new QCheckBox(p), "logDst");
    logDst->setEnabled(true);
    // Starts unchecked, while checkDst in the playback dock starts checked. The two boxes are
    // separate and are not linked here.
    logDst->setChecked(false);
    horizontalLayout_9->addWidget(logDst);
    butLog = named(new QPushButton(p), "butLog");
    butLog->setMinimumSize(0, 22);
    butLog->setMaximumSize(75, 22);
    horizontalLayout_9->addWidget(butLog);
    horizontalLayout_9->addItem(spacer(1, 18, QSizePolicy::Expanding, QSizePolicy::Minimum));

    hLayoutPbEventPrevNext = named(new QHBoxLayout(), "hLayoutPbEventPrevNext");
    hLayoutPbEventPrevNext->setSpacing(6);
    // Holding one of these buttons pages on by itself: the first repeat comes after 300
    // milliseconds and the next ones every 300, so a button held for one second repeats at 300,
    // 600 and 900. A connected slot must cope with clicks in quick succession.
    auto pageButton = [&](const char *name) {
        auto *button = named(new QPushButton(p), name);
        button->setMinimumSize(0, 22);
        button->setMaximumSize(57, 22);
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(300);
        button->setAutoRepeatInterval(300);
        hLayoutPbEventPrevNext->addWidget(button);
        return button;
    };
    butLogPrev = pageButton("butLogPrev");
    butLogNext = pageButton("butLogNext");
    horizontalLayout_9->addLayout(hLayoutPbEventPrevNext);

    hLayoutPbEventSavePrint = named(new QHBoxLayout(), "hLayoutPbEventSavePrint");
    setMargins(hLayoutPbEventSavePrint, 1, 0, 0, 1, 0);
    btnSavePlaybackEvent = saveOrPrintButton(p, "btnSavePlaybackEvent", ":/img/menu_toolbar/menu_save screen.png");
    btnPrintPlaybackEvent = saveOrPrintButton(p, "btnPrintPlaybackEvent", ":/img/menu_toolbar/print screen image.png");
    hLayoutPbEventSavePrint->addWidget(btnSavePlaybackEvent);
    hLayoutPbEventSavePrint->addWidget(btnPrintPlaybackEvent);
    horizontalLayout_9->addLayout(hLayoutPbEventSavePrint);
    hLayoutPbEventContents->addLayout(horizontalLayout_9);

    // Two columns, for the header texts that retranslateDocks sets by index 0 and 1.
    tableLogView = logTable(p, "tableLogView", 2);
    tableLogView->horizontalHeader()->setDefaultSectionSize(150);
    tableLogView->horizontalHeader()->setStretchLastSection(true);
    tableLogView->verticalHeader()->setDefaultSectionSize(20);
    hLayoutPbEventContents->addWidget(tableLogView);

    dockPlaybackEventView->setWidget(dockLViewContents);
    w->addDockWidget(Qt::BottomDockWidgetArea, dockPlaybackEventView);
}

// Builds the playback dock in two parts: a control bar 40 pixels high that is laid out in a row,
// and below it a frame with a calendar, channel labels and a time bar placed at fixed coordinates.
void Ui_MainWindow::setupPlaybackDock(QMainWindow *w)
{
    dockPlayback = newDock(w, "dockPlayback", QSize(807, 80), QSize(kNoMaximum, kNoMaximum), Qt::AllDockWidgetAreas);
    dockPlaybackContents = newContents("dockPlaybackContents");
    QWidget *p = dockPlaybackContents;
    verticalLayout_21 = named(new QVBoxLayout(p), "verticalLayout_21");
    setMargins(verticalLayout_21, 1, 1, 1, 1, 1);

    gboxPlaybackControl = named(new QGroupBox(p), "gboxPlaybackControl");
    gboxPlaybackControl->setMinimumSize(0, 40);
    gboxPlaybackControl->setMaximumSize(kNoMaximum, 40);
    horizontalLayout_8 = named(new QHBoxLayout(gboxPlaybackControl), "horizontalLayout_8");
    setMargins(horizontalLayout_8, 4, 4, 4, 4, 4);
    QWidget *bar = gboxPlaybackControl;

    btnPlayFirst = transportButton(bar, "btnPlayFirst", ":/img/playback site/v2 go to.png");
    // sizePolicy() returns a copy, so the stretch factors are changed in the copy and the copy is
    // set again. The fixed size of 30 by 30 from transportButton still holds.
    QSizePolicy firstPolicy = btnPlayFirst->sizePolicy();
    firstPolicy.setHorizontalStretch(30);
    firstPolicy.setVerticalStretch(30);
    btnPlayFirst->setSizePolicy(firstPolicy);
    btnPlayFirst->setSizeIncrement(30, 30);
    btnPlayFastReverse = transportButton(bar, "btnPlayFastReverse", ":/img/playback site/v2 prev2.png");
    btnPlayReverse = transportButton(bar, "btnPlayReverse", ":/img/playback site/v2 prev.png");
    btnPlayStop = transportButton(bar, "btnPlayStop", ":/img/playback site/v2 stop.png");
    btnPlayForward = transportButton(bar, "btnPlayForward", ":/img/playback site/v2 play.png");
    btnPlayFastForward = transportButton(bar, "btnPlayFastForward", ":/img/playback site/v2 play2.png");
    btnPlayLast = transportButton(bar, "btnPlayLast", ":/img/playback site/v2 go to last.png");
    btnPlayStepReverse = transportButton(bar, "btnPlayStepReverse", ":/img/playback site/v2 prev3.png");
    btnPlayPause = transportButton(bar, "btnPlayPause", ":/img/playback site/v2 pause.png");
    btnPlayStepForward = transportButton(bar, "btnPlayStepForward", ":/img/playback site/v2 play3.png");
    // The order on screen comes from this list, not from the order of creation. The jump and play
    // buttons stand first, the group for stepping and pause last.
    for (QPushButton *button : {btnPlayFirst, btnPlayFastReverse, btnPlayReverse, btnPlayStop, btnPlayForward,
                                btnPlayFastForward, btnPlayLast, btnPlayStepReverse, btnPlayPause, btnPlayStepForward})
        horizontalLayout_8->addWidget(button);

    line = separatorLine(bar, "line");
    horizontalLayout_8->addWidget(line);
    labelPlaySpeed = named(new QLabel(bar), "labelPlaySpeed");
    labelPlaySpeed->setMinimumSize(40, 0);
    QFont speedFont;
    speedFont.setPointSize(10);
    speedFont.setBold(true);
    labelPlaySpeed->setFont(speedFont);
    labelPlaySpeed->setAlignment(Qt::AlignCenter);
    // A neutral start value. It is not part of the translation, so a later run of retranslateUi
    // leaves the shown speed alone.
    labelPlaySpeed->setText(QStringLiteral("1x"));
    horizontalLayout_8->addWidget(labelPlaySpeed);
    line_3 = separatorLine(bar, "line_3");
    horizontalLayout_8->addWidget(line_3);

    timeEditPlayback = named(new QTimeEdit(bar), "timeEditPlayback");
    timeEditPlayback->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timeEditPlayback->setMinimumSize(94, 24);
    timeEditPlayback->setMaximumSize(94, 24);
    horizontalLayout_8->addWidget(timeEditPlayback);
    checkDst = named(new QCheckBox(bar), "checkDst");
    // Set before the slots are connected by name at the end of setupUi, so a slot found that way
    // is not called for this start value.
    checkDst->setChecked(true);
    horizontalLayout_8->addWidget(checkDst);
    btnPlayGoToTime = named(new QPushButton(bar), "btnPlayGoToTime");
    btnPlayGoToTime->setMaximumSize(30, 30);
    btnPlayGoToTime->setIcon(icon(QStringLiteral(":/img/playback site/goto time.png")));
    btnPlayGoToTime->setIconSize(QSize(23, 21));
    horizontalLayout_8->addWidget(btnPlayGoToTime);
    line_2 = separatorLine(bar, "line_2");
    horizontalLayout_8->addWidget(line_2);

    btnPlayZoomInScale = scaleButton(bar, "btnPlayZoomInScale", ":/img/playback site/v2 zoom in.png");
    btnPlayZoomOutScale = scaleButton(bar, "btnPlayZoomOutScale", ":/img/playback site/v2 zoom out.png");
    btnPlayPrevScale = scaleButton(bar, "btnPlayPrevScale", ":/img/playback site/v2 ppage.png");
    btnPlayNextScale = scaleButton(bar, "btnPlayNextScale", ":/img/playback site/v2 npage.png");
    for (QPushButton *button : {btnPlayZoomInScale, btnPlayZoomOutScale, btnPlayPrevScale, btnPlayNextScale})
        horizontalLayout_8->addWidget(button);
    horizontalLayout_8->addItem(spacer(5, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    // The one checkable button in this bar: it stays down after a click to show that its mode is
    // on.
    btnPbChannel = scaleButton(bar, "btnPbChannel", ":/img/playback site/channel all_on.png", true);
    horizontalLayout_8->addWidget(btnPbChannel);
    verticalLayout_21->addWidget(gboxPlaybackControl);

    // The panel places its children by absolute geometry.
    framePlayback = named(new QFrame(p), "framePlayback");
    framePlayback->setFrameShape(QFrame::StyledPanel);
    framePlayback->setFrameShadow(QFrame::Raised);
    // Short name for the parent of everything placed below. The coordinates count from the top
    // left corner of this frame, and as it has no layout the children neither move nor grow with
    // the dock.
    QWidget *f = framePlayback;
    comboMonth = named(new QComboBox(f), "comboMonth");
    comboMonth->setGeometry(18, 10, 106, 20);
    comboYear = named(new QComboBox(f), "comboYear");
    comboYear->setGeometry(130, 10, 69, 20);
    QLabel **weekdays[] = {&label, &label_2, &label_3, &label_4, &label_5, &label_6, &label_7};
    const char *weekdayNames[] = {"label", "label_2", "label_3", "label_4", "label_5", "label_6", "label_7"};
    QFont smallFont;
    smallFont.setPointSize(8);
    // Columns are 28 apart and 27 wide: the first label starts at 10, the last at 10 + 28 * 6 =
    // 178 and ends at 205. That lies within the calendar frame, which starts at 10 as well and is
    // 200 wide.
    for (int i = 0; i < 7; ++i) {
        *weekdays[i] = placed(f, weekdayNames[i], QRect(10 + 28 * i, 42, 27, 16));
        (*weekdays[i])->setMaximumSize(27, kNoMaximum);
        (*weekdays[i])->setFont(smallFont);
        (*weekdays[i])->setAlignment(Qt::AlignCenter);
    }
    // The first label is Sunday, in dark red, and label_7 is Saturday, in blue. The colours hang
    // on the position, so they have to change along with the day order in retranslateDocks.
    label->setStyleSheet(QStringLiteral("color: rgb(170, 0, 0);"));
    label_7->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));

    frameCalendar = named(new QFrame(f), "frameCalendar");
    frameCalendar->setGeometry(10, 55, 200, 144);
    frameCalendar->setMinimumSize(200, 144);
    frameCalendar->setMaximumSize(200, 200);
    frameCalendar->setFrameShape(QFrame::StyledPanel);
    frameCalendar->setFrameShadow(QFrame::Raised);
    // A layout without margins and still without content, ready to let whatever is added to it
    // fill the calendar frame.
    verticalLayout_18 = named(new QVBoxLayout(frameCalendar), "verticalLayout_18");
    setMargins(verticalLayout_18, 0, 0, 0, 0, 0);

    btnPlayChannel = named(new QPushButton(f), "btnPlayChannel");
    btnPlayChannel->setGeometry(220, 8, 30, 21);
    btnPlayChannel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnPlayChannel->setMinimumSize(30, 21);
    btnPlayChannel->setMaximumSize(30, 21);
    btnPlayChannel->setIconSize(QSize(23, 21));

    // Channel labels count from 1 while the array counts from 0: labelCh[0] is named labelCh1 and
    // reads "CH 1". They are 10 pixels apart, so the last one starts at 30 + 10 * 15 = 180.
    for (int i = 0; i < 16; ++i) {
        // Kept in a variable so that the pointer from constData() stays valid during the call. The
        // object name is stored as a QString, so the buffer may go at the end of the pass.
        const QByteArray name = "labelCh" + QByteArray::number(i + 1);
        labelCh[i] = placed(f, name.constData(), QRect(220, 30 + 10 * i, 31, 16));
        labelCh[i]->setFont(smallFont);
        labelCh[i]->setText(QStringLiteral("CH %1").arg(i + 1));
    }

    labelPlaybackStart = placed(f, "labelPlaybackStart", QRect(260, 0, 91, 16));
    labelPlaybackStart->setText(QStringLiteral("label1"));
    QLabel **marks[] = {&labelT1, &labelT2, &labelT3, &labelT4, &labelT5};
    const char *markNames[] = {"labelT1", "labelT2", "labelT3", "labelT4", "labelT5"};
    const char *markTexts[] = {"label2", "label3", "label3", "label4", "label5"};
    // Five marks above the time bar, 50 pixels apart: their left edges are at 260, 310, 360, 410
    // and 460. The first lines up with the left edge of frameTimeBar.
    for (int i = 0; i < 5; ++i) {
        *marks[i] = placed(f, markNames[i], QRect(260 + 50 * i, 10, 37, 16));
        (*marks[i])->setMinimumSize(37, 0);
        (*marks[i])->setText(QLatin1String(markTexts[i]));
    }
    labelT2->setAlignment(Qt::AlignCenter);
    labelT3->setAlignment(Qt::AlignCenter);
    labelT4->setAlignment(Qt::AlignCenter);
    labelT5->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    labelPlaybackCurrent = placed(f, "labelPlaybackCurrent", QRect(450, 0, 200, 16));
    // The texts of the start, current and end labels and of the marks are set here and left out of
    // the translation, so a change of language does not overwrite what has been written into them
    // since.
    labelPlaybackCurrent->setText(QStringLiteral("current"));
    labelPlaybackCurrent->setAlignment(Qt::AlignCenter);
    labelPlaybackEnd = placed(f, "labelPlaybackEnd", QRect(610, 0, 111, 20));
    labelPlaybackEnd->setText(QStringLiteral("end"));
    labelPlaybackEnd->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);

    frameTimeBar = named(new QFrame(f), "frameTimeBar");
    // Starts at 260, in line with the start label and the first mark, and reaches to 260 + 591 =
    // 851. Its size is fixed by these numbers and does not follow the width of the dock.
    frameTimeBar->setGeometry(260, 30, 591, 181);
    frameTimeBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    frameTimeBar->setMinimumSize(0, 0);
    frameTimeBar->setFrameShape(QFrame::NoFrame);
    frameTimeBar->setFrameShadow(QFrame::Plain);
    verticalLayout_21->addWidget(framePlayback);

    dockPlayback->setWidget(dockPlaybackContents);
    w->addDockWidget(Qt::BottomDockWidgetArea, dockPlayback);
}

// Connects actions, menus and tool bars. It needs the results of setupActions and setupMenus and
// the three tool bars, so it runs after them. One action may go on a menu and on a bar: both then
// show the same object, and its checked and enabled states stay equal in the two places.
void Ui_MainWindow::fillMenus()
{
    // The order here is the order in the bar. It differs from the order of creation: the search
    // menu comes before help.
    menuBar->addAction(menuSetup->menuAction());
    menuBar->addAction(menuView->menuAction());
    menuBar->addAction(menuSite->menuAction());
    menuBar->addAction(menuScreen->menuAction());
    menuBar->addAction(menuLayout->menuAction());
    menuBar->addAction(menuSearch->menuAction());
    menuBar->addAction(menuHelp->menuAction());

    // The separator in front of Options is added by the window's constructor.
    menuSetup->addActions({actionSystemSetup, actionSiteSetup, actionAddFavoriteGroup, actionTolvex});
    menuSetup->addSeparator();
    menuSetup->addActions({actionExportConfiguration, actionExportSiteConfiguration, actionImportConfiguration,
                           actionSoftwareOptions, actionLogin});
    menuSetup->addSeparator();
    menuSetup->addAction(actionExit);

    menuView->addActions({actionLiveSubWindow, actionTextPopup});
    menuSite->addAction(actionSiteConfig);

    // A submenu goes in through its menuAction, just as a top menu does on the bar. Until this
    // line it belongs to menuScreen but is not shown in it.
    menuScreen->addAction(menuChange_Format->menuAction());
    menuScreen->addSeparator();
    menuScreen->addActions({actionPrevGroup, actionNextGroup});
    menuScreen->addSeparator();
    menuScreen->addAction(menuAspectRatio->menuAction());
    menuScreen->addSeparator();
    menuScreen->addAction(actionFullScreen);
    menuScreen->addSeparator();
    menuScreen->addActions({actionTbSaveScreen, actionTbPrintScreen, actionTbCaptureScreen});
    menuChange_Format->addActions({action1x1, action2x2, action1_7, action3x3, action2_8, action1_12, action4x4,
                                   action5x5, action6x5, action32, action6x6});
    menuAspectRatio->addActions({actionStretch, actionNative, action4x3, action16x9});

    menuLayout->addAction(menuForm->menuAction());
    menuForm->addActions({actionSimple, actionComplex});
    menuForm->addSeparator();
    menuForm->addActions({actionSaveLayout, actionLoadLayout});

    menuSearch->addActions({actionTextSearch, actionPreviewSearch, actionSmartSearch, actionDownload, actionSchDl,
                            actionQbvFileOpen});
    menuHelp->addActions({actionUpdate, actionAbout});

    // The playback remote, audio, microphone and alarm actions of this bar are in no menu filled
    // here. Adding an action does not change its owner, which remains the window.
    tbPlayback->addActions({actionLiveSubWindow, actionSiteConfig, actionTbPlaybackRemote, actionAudio,
                            actionMicrophone, actionTbAlarmAck, actionTextPopup, actionTextSearch,
                            actionPreviewSearch, actionSmartSearch, actionDownload, actionSchDl, actionQbvFileOpen});
    // Repeats the display modes of menuChange_Format in the same order and adds the group, full
    // screen and capture actions. A new mode has to be added to both lists and to the table in
    // setupActions.
    tbScreen->addActions({actionAllClose, action1x1, action2x2, action1_7, action3x3, action2_8, action1_12,
                          action4x4, action5x5, action6x5, action32, action6x6, actionPrevGroup, actionNextGroup,
                          actionFullScreen, actionTbSaveScreen, actionTbPrintScreen, actionTbCaptureScreen});
    tbMain->addActions({actionSystemSetup, actionSiteSetup, actionAddFavoriteGroup, actionTolvex,
                        actionSoftwareOptions});
}

// Entry point that sets up the window w. The object is meant to be filled once: a second call
// would create a second set of widgets and overwrite the members with it.
void Ui_MainWindow::setupUi(QMainWindow *w)
{
    // A name given earlier by the owner of the window is kept. It matters for style rules and
    // lookups by name that refer to the window.
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("MainWindow"));
    w->resize(3069, 1758);
    w->setAcceptDrops(true);
    w->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The bars show pictures without text. The text of an action then serves as the tool tip of
    // its button unless a separate tip is set, as for actionAllClose.
    w->setToolButtonStyle(Qt::ToolButtonIconOnly);
    w->setAnimated(true);
    w->setDocumentMode(false);
    w->setTabShape(QTabWidget::Triangular);
    // Docks may be nested and stacked as tabs. VerticalTabs puts the tabs of stacked docks on the
    // side instead of along the bottom.
    w->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks |
                      QMainWindow::VerticalTabs);
    w->setUnifiedTitleAndToolBarOnMac(false);

    setupActions(w);
    setupCentral(w);
    setupMenus(w);
    statusBar = named(new QStatusBar(w), "statusBar");
    w->setStatusBar(statusBar);

    // Creates a bar with the shared style and places it in the top area at once. The order of the
    // three calls gives the order on screen: playback, screen, main.
    auto toolBar = [w](const char *name) {
        auto *bar = named(new QToolBar(w), name);
        bar->setStyleSheet(QLatin1String(kToolBarStyle));
        bar->setIconSize(QSize(31, 28));
        w->addToolBar(Qt::TopToolBarArea, bar);
        return bar;
    };
    tbPlayback = toolBar("tbPlayback");

    // Docks in the same area line up in the order in which they are added. The image control dock
    // is built last but goes to the right, below the PTZ and alarm output docks.
    setupSiteDock(w);
    setupStatusDock(w);
    setupFavoriteDock(w);
    setupMapDock(w);
    setupPtzDock(w);
    setupAlarmOutDock(w);
    setupEventDock(w);
    setupSystemDock(w);
    setupPlaybackEventDock(w);
    setupPlaybackDock(w);
    setupColorDock(w);

    tbScreen = toolBar("tbScreen");
    tbMain = toolBar("tbMain");

    // From here on order is essential: fillMenus needs the bars and actions, and retranslateUi
    // touches nearly everything made above without testing for null.
    fillMenus();
    retranslateUi(w);
    tabWidget->setCurrentIndex(0);
    // Has to follow retranslateUi, which clears this box and puts in its entries; before that
    // there is no entry 0 to select.
    boxPTZSelectSpeed->setCurrentIndex(0);
    // Connects slots of the window named on_object_signal to children with a matching object name.
    // It stands last so that the children exist, and so that such slots are not triggered by the
    // filling of combo boxes and the start values above.
    QMetaObject::connectSlotsByName(w);
}

// Second half of retranslateUi, for the docks. It needs the docks complete. On a later run the
// clearing of the combo boxes resets the choice to the first entry and emits index signals, so
// slots connected by then will run.
void Ui_MainWindow::retranslateDocks()
{
    // The window title of a dock appears in its title bar and also as the text of its toggle
    // action, which the main window uses in its context menu.
    dockRSite->setWindowTitle(tr("Site List"));
    dockStatusView->setWindowTitle(tr("Status View"));
    dockFSite->setWindowTitle(tr("Favorite Group"));
    dockMap->setWindowTitle(tr("Map List"));
    dockPTZ->setWindowTitle(tr("PTZ Control"));
    dockAlarmOutControl->setWindowTitle(tr("Alarm Out Control"));
    dockEventView->setWindowTitle(tr("Event View"));
    dockSystemView->setWindowTitle(tr("System View"));
    dockPlaybackEventView->setWindowTitle(tr("Playback Event View"));
    dockPlayback->setWindowTitle(tr("Remote Search"));
    dockColorControl->setWindowTitle(tr("Image Control"));

    for (QGroupBox *box : {gboxRSiteControl, gboxFSiteControl, gboxMapControl, gboxPlaybackControl})
        box->setTitle(QString());
    btnRSiteSearch->setToolTip(tr("Search"));
    btnRSiteRefresh->setToolTip(tr("Refresh"));
    btnFSiteSearch->setToolTip(tr("Search"));
    btnFSiteAddNew->setToolTip(tr("Add"));
    btnFSiteEdit->setToolTip(tr("Edit"));
    btnFSiteRemove->setToolTip(tr("Delete"));
    btnMapListSearch->setToolTip(tr("Search"));
    btnMapEdit->setToolTip(tr("Map Editor"));
    for (QPushButton *b : {btnRSiteSearch, btnRSiteRefresh, btnFSiteSearch, btnFSiteAddNew, btnFSiteEdit,
                           btnFSiteRemove, btnMapListSearch, btnMapEdit})
        b->setText(QString());
    treeRSite->setToolTip(tr("Remote Sites"));

    // Eight texts for the eight columns that setupStatusDock asks for. The loop relies on logTable
    // having put a header item into each column.
    const char *statusHeaders[] = {"Site Name", "MAC Address", "Video", "Relay", "Rec", "HDD", "Date/Time", "empty"};
    for (int i = 0; i < 8; ++i)
        tableSiteStatusWidget->horizontalHeaderItem(i)->setText(tr(statusHeaders[i]));

    // PTZ dock.
    boxPTZSelectSpeed->clear();
    // The index of an entry follows this order: 0 is automatic and 1 to 5 are the speeds. Code
    // that works with the index depends on it, since the texts change with the language.
    boxPTZSelectSpeed->addItems({tr("Auto"), tr("Speed 1"), tr("Speed 2"), tr("Speed 3"), tr("Speed 4"), tr("Speed 5")});
    btnPtzEasyFocus->setShortcut(QKeySequence(tr("Ctrl+Z")));
    // Reaches the push buttons at any depth below the contents widget, including the backspace
    // button. A button added to this dock that should show a text would be blanked here on each
    // run.
    for (QPushButton *b : dockPTZContents->findChildren<QPushButton *>())
        b->setText(QString());

    // Alarm output dock.
    for (QPushButton *b : {btnAlarmOutOn1, btnAlarmOutOn2, btnAlarmOutOn3, btnAlarmOutOn4})
        b->setText(tr("On"));
    for (QPushButton *b : {btnAlarmOutOff1, btnAlarmOutOff2, btnAlarmOutOff3, btnAlarmOutOff4})
        b->setText(tr("Off"));

    // Image control dock: tool tips per row; pictures keep their pixmaps.
    const struct { QWidget *widgets[4]; const char *tip; } colourRows[] = {
        {{labelColorControlBrightness, slideColorControlBrightness, labelColorControlBrightness_2,
          valueColorControlBrightness}, "Brightness"},
        {{labelColorControlContrast, slideColorControlContrast, labelColorControlBrightness_3,
          valueColorControlContrast}, "Contrast"},
        {{labelColorControlHue, slideColorControlHue, labelColorControlBrightness_4, valueColorControlHue}, "Hue"},
        {{labelColorControlSaturation, slideColorControlSaturation, labelColorControlBrightness_5,
          valueColorControlSaturation}, "Saturation"},
    };
    // The four widgets of a row get the same tip, so it appears wherever the mouse rests in that
    // row. The number labels are included.
    for (const auto &row : colourRows)
        for (QWidget *widget : row.widgets)
            widget->setToolTip(tr(row.tip));
    labelImageEffectDeinterlace->setText(tr("Deinterlace"));
    boxImageEffectDeinterlace->clear();
    boxImageEffectDeinterlace->addItems({tr("None"), tr("Simple")});
    btnColorControlUndo->setToolTip(tr("Undo"));
    btnColorControlSave->setToolTip(tr("Save"));
    btnColorControlReset->setToolTip(tr("Reset"));
    for (QPushButton *b : {btnColorControlUndo, btnColorControlSave, btnColorControlReset})
        b->setText(QString());
    groupBoxDigitalZoom->setTitle(tr("Digital Zoom"));

    // Event and system views.
    labelUnit->setText(tr("Site Name"));
    labelSUnit->setText(tr("Site Name"));
    labelEvent->setText(tr("Category"));
    labelSystem->setText(tr("Category"));
    // Leaves just "All" in the box. Entries for single sites that were added after the setup are
    // gone after another run and have to be added again by whoever put them in; the same goes for
    // comboSUnit.
    comboUnit->clear();
    comboUnit->addItem(tr("All"));
    comboSUnit->clear();
    comboSUnit->addItem(tr("All"));
    comboEvent->clear();
    comboEvent->addItems({tr("All"), tr("Motion"), tr("Alarm"), tr("Video Loss"), tr("Text-In")});
    comboSystem->clear();
    comboSystem->addItems({tr("All"), tr("Current Login"), tr("HDD Failure"), tr("Offline")});
    btnSaveEvent->setToolTip(tr("Save Event"));
    btnSaveSystem->setToolTip(tr("Save System"));
    btnPrintEvent->setToolTip(tr("Print Event"));
    btnPrintSystem->setToolTip(tr("Print System"));
    const char *eventHeaders[] = {"Site Name", "MAC Address", "Date/Time", "Event"};
    const char *systemHeaders[] = {"Site Name", "MAC Address", "Date/Time", "System"};
    // Both views have 4 columns, made by buildLogDock, so one loop serves them. A column more in
    // one view alone would need a loop of its own.
    for (int i = 0; i < 4; ++i) {
        tableEventView->horizontalHeaderItem(i)->setText(tr(eventHeaders[i]));
        tableSystemView->horizontalHeaderItem(i)->setText(tr(systemHeaders[i]));
    }

    // Playback event view.
    labelLogFilter->setText(tr("Category"));
    comboLog->clear();
    // Has "Bookmark" before "Text-In", which comboEvent lacks. Index 4 therefore means something
    // different in the two boxes, and index values cannot be passed from one to the other.
    comboLog->addItems({tr("All"), tr("Motion"), tr("Alarm"), tr("Video Loss"), tr("Bookmark"), tr("Text-In")});
    labelLogFrom->setText(tr("From"));
    labelLogTo->setText(tr("To"));
    logDst->setText(tr("DST"));
    butLog->setText(tr("Search"));
    butLogPrev->setText(tr("Prev."));
    butLogNext->setText(tr("Next"));
    btnSavePlaybackEvent->setToolTip(tr("Save Playback Event"));
    btnPrintPlaybackEvent->setToolTip(tr("Print Playback Event"));
    tableLogView->horizontalHeaderItem(0)->setText(tr("Date/Time"));
    tableLogView->horizontalHeaderItem(1)->setText(tr("Log"));
    for (QPushButton *b : {btnPin, btnSPin, btnSaveEvent, btnSaveSystem, btnPrintEvent, btnPrintSystem,
                           btnSavePlaybackEvent, btnPrintPlaybackEvent})
        b->setText(QString());

    // Playback control.
    const struct { QPushButton *button; const char *tip; } playbackTips[] = {
        {btnPlayFirst, "First"}, {btnPlayFastReverse, "Fast Reverse"}, {btnPlayReverse, "Reverse"},
        {btnPlayStop, "Stop"}, {btnPlayForward, "Forward"}, {btnPlayFastForward, "Fast Forward"},
        {btnPlayLast, "Last"}, {btnPlayStepReverse, "Step Reverse"}, {btnPlayPause, "Pause"},
        {btnPlayStepForward, "Step Forward"}, {btnPlayGoToTime, "Goto"}, {btnPlayZoomInScale, "Zoom In"},
        {btnPlayZoomOutScale, "Zoom Out"}, {btnPlayPrevScale, "Previous"}, {btnPlayNextScale, "Next"},
        {btnPbChannel, "One Channel"}, {btnPlayChannel, "Previous"},
    };
    // Buttons show a picture, so the words go into the tool tip and the text is kept empty. A new
    // button of the playback dock needs an entry in the table to get a tip.
    for (const auto &entry : playbackTips) {
        entry.button->setToolTip(tr(entry.tip));
        entry.button->setText(QString());
    }
    checkDst->setText(tr("DST"));
    // Sunday first, in the order of the labels from left to right. setupPlaybackDock colours the
    // first and the last label to match.
    const char *weekdays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    QLabel *weekdayLabels[] = {label, label_2, label_3, label_4, label_5, label_6, label_7};
    for (int i = 0; i < 7; ++i)
        weekdayLabels[i]->setText(tr(weekdays[i]));
}

// Writes the texts that depend on the language and passes on to retranslateDocks at the end. The
// window argument has no name because it is not needed: tr uses a fixed context and the widgets
// are reached through members.
void Ui_MainWindow::retranslateUi(QMainWindow *)
{
    actionSystemSetup->setText(tr("Tessiv Pro Account"));
    actionSiteSetup->setText(tr("Site List"));
    actionAddFavoriteGroup->setText(tr("Add Favorite Group"));
    actionTolvex->setText(tr("Map Editor"));
    actionExportConfiguration->setText(tr("Export Configuration"));
    actionExportSiteConfiguration->setText(tr("Export Site Configuration"));
    actionImportConfiguration->setText(tr("Import Configuration"));
    actionSoftwareOptions->setText(tr("Options"));
    actionLogin->setText(tr("Login Information"));
    actionExit->setText(tr("Exit"));
    actionLiveSubWindow->setText(tr("Live Sub Window"));
    actionTextPopup->setText(tr("Live Text"));
    actionSiteConfig->setText(tr("Setup Menu"));
    // Of the display modes just this one and the next get their text here; the others keep the
    // fixed text given in setupActions.
    action6x5->setText(tr("6x5"));
    action32->setText(tr("32"));
    action32->setToolTip(tr("32"));
    actionPrevGroup->setText(tr("Prev Group"));
    actionNextGroup->setText(tr("Next Group"));
    actionFullScreen->setText(tr("Full Screen"));
    actionStretch->setText(tr("Stretch"));
    actionNative->setText(tr("Native"));
    action4x3->setText(tr("4:3"));
    action16x9->setText(tr("16:9"));
    actionTbSaveScreen->setText(tr("Save Screen"));
    actionTbPrintScreen->setText(tr("Print Screen"));
    actionTbCaptureScreen->setText(tr("Capture Screen"));
    actionAllClose->setText(tr("All Close"));
    // Without its own tip the button would show "All Close", since an action offers its text as
    // the tool tip when none is set.
    actionAllClose->setToolTip(tr("Close All Connections"));
    actionSimple->setText(tr("Basic"));
    actionComplex->setText(tr("Full"));
    actionSaveLayout->setText(tr("Save"));
    actionLoadLayout->setText(tr("Load"));
    actionTextSearch->setText(tr("Text Search"));
    actionPreviewSearch->setText(tr("Preview Search"));
    actionSmartSearch->setText(tr("Smart Search"));
    actionDownload->setText(tr("Download"));
    actionSchDl->setText(tr("Schedule Download"));
    actionQbvFileOpen->setText(tr("QBV Open"));
    actionUpdate->setText(tr("Update"));
    actionAbout->setText(tr("About"));
    actionTbPlaybackRemote->setText(tr("Playback Remote"));
    actionAudio->setText(tr("Audio"));
    actionMicrophone->setText(tr("Microphone"));
    actionTbAlarmAck->setText(tr("Alarm Ack"));

    // The tab is found through its page and not by a fixed number, so the right title is set even
    // if the order of the tabs changes.
    tabWidget->setTabText(tabWidget->indexOf(tabVideo), tr("Live"));
    tabWidget->setTabText(tabWidget->indexOf(tabMap), tr("Map"));
    tabWidget->setTabText(tabWidget->indexOf(tabPlayback), tr("Playback"));

    menuSetup->setTitle(tr("Configuration"));
    menuView->setTitle(tr("View"));
    if (menuSite) // gone once the rights removed it
        menuSite->setTitle(tr("Site"));
    menuScreen->setTitle(tr("Screen"));
    menuChange_Format->setTitle(tr("Display Mode"));
    menuAspectRatio->setTitle(tr("Aspect Ratio"));
    menuLayout->setTitle(tr("Layout"));
    menuForm->setTitle(tr("Form"));
    menuSearch->setTitle(tr("Tools"));
    menuHelp->setTitle(tr("Help"));
    // The bars do not show this title while docked at the top; the main window uses it for the
    // entries of its context menu that hide and show them.
    tbPlayback->setWindowTitle(tr("Function Toolbar"));
    tbScreen->setWindowTitle(tr("Screen Toolbar"));
    tbMain->setWindowTitle(tr("Main Toolbar"));

    retranslateDocks();
}
