#pragma once

// While one of these lives, application-modal windows are the test's own to
// answer (ModalAnswer, ModalBoxes, withModalDialog hold one). Without any, a
// modal window still running its own event loop a few seconds after it
// showed fails the running test, naming the window and its text, and is
// closed: a box nobody answers would otherwise hold the test silent until
// ctest's limit. Every test program links that watch.
class ModalExpectation
{
public:
    ModalExpectation();
    ~ModalExpectation();
    ModalExpectation(const ModalExpectation &) = delete;
    ModalExpectation &operator=(const ModalExpectation &) = delete;

    // True while at least one lives.
    static bool any();
};
