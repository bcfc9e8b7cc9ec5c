#pragma once

#include "tests/support/modalexpectation.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <functional>

// Modal dialogs in widget tests; header only, as the support library does
// not link the widgets.

// Answers the modal message boxes that come up while it lives: each box's
// title, text and icon are kept, then the box is closed with the answer
// button (OK unless told otherwise).
class ModalBoxes : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        bool hasParent;
    };

    explicit ModalBoxes(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : m_answer(answer)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box == m_last.data())
                return;
            m_last = box;
            seen.append({box->windowTitle(), box->text(), box->icon(), box->parentWidget() != nullptr});
            if (QAbstractButton *button = box->button(m_answer))
                button->click();
            else
                box->accept();
        });
        m_timer.start();
    }

    QList<Box> seen;

    QStringList texts() const
    {
        QStringList out;
        for (const Box &box : seen)
            out << box.text;
        return out;
    }

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    QPointer<QMessageBox> m_last; // a later box may take a closed one's address
    ModalExpectation m_expectation;
};

// Runs `open`, which must bring up a modal dialog of type T (a click, an
// action), and `inside` on that dialog while it runs; a dialog still shown
// afterwards is rejected. False when no such dialog came up.
template<typename T>
bool withModalDialog(const std::function<void()> &open, const std::function<void(T *)> &inside)
{
    ModalExpectation expectation;
    bool seen = false;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        probe.stop();
        seen = true;
        inside(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    probe.start();
    open();
    return seen;
}
