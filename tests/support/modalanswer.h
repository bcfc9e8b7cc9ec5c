#pragma once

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

// Answers the modal windows a test sets off, the way an operator would: every
// message box that shows up has its text kept and is closed with the chosen
// button (Escape when it has none such); any other dialog goes to the
// handler, when one is set. Runs from the event loop the modal window spins.
class ModalAnswer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswer(QMessageBox::StandardButton button = QMessageBox::Ok);

    void setButton(QMessageBox::StandardButton button) { m_button = button; }
    // Called once for each dialog (not a message box) when it shows.
    void setDialogHandler(std::function<void(QDialog *)> handler) { m_dialogHandler = std::move(handler); }

    // The texts of the boxes answered so far, in order.
    QStringList texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

private:
    void look();

    QTimer m_timer;
    QMessageBox::StandardButton m_button;
    std::function<void(QDialog *)> m_dialogHandler;
    QList<QPointer<QWidget>> m_handled;
    QStringList m_texts;
};
