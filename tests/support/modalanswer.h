#pragma once

#include "tests/support/modalexpectation.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QDialog;

// A program end asked for with QCoreApplication::exit (the restart after an
// import, the hand-over to the updater) makes every later modal loop of the
// test return at once; this lets the next ones run again.
void clearApplicationExit();

// The texts of the message boxes up now, modal or not, in no set order: a
// box nobody answered is taken by whichever answers come next.
QStringList shownMessageBoxTexts();

// Answers the modal windows a test sets off, the way an operator would: every
// message box that shows up has its text kept and is closed with the chosen
// button (Escape when it has none such); any other dialog goes to the next
// handler queued with onDialog(), else to the general handler, when one is
// set. A dialog run again (shown anew, also at once) counts as a new one.
// Windows the test drives itself are left alone (ignore()). Runs from the
// event loop the modal window spins.
class ModalAnswer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswer(QMessageBox::StandardButton button = QMessageBox::Ok);

    void setButton(QMessageBox::StandardButton button) { m_button = button; }
    // Called once for each dialog (not a message box) when it shows.
    void setDialogHandler(std::function<void(QDialog *)> handler) { m_dialogHandler = std::move(handler); }
    // Handlers for the next dialogs, one each, in the order they show.
    void onDialog(std::function<void(QDialog *)> handler) { m_queued.append(std::move(handler)); }
    int pendingHandlers() const { return int(m_queued.size()); }
    // A window the test shows and drives itself.
    void ignore(QWidget *window) { m_ignored.append(window); }

    // The texts of the boxes answered so far, in order.
    QStringList texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void look();

    QTimer m_timer;
    QMessageBox::StandardButton m_button;
    std::function<void(QDialog *)> m_dialogHandler;
    QList<std::function<void(QDialog *)>> m_queued;
    QList<QPointer<QWidget>> m_ignored;
    QList<QPointer<QWidget>> m_handled;
    QStringList m_texts;
    ModalExpectation m_expectation;
};
