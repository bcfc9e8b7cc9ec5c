#pragma once

#include <QtTest/QtTest>

// One heavy test program can be several ctest entries: with TESSIV_TEST_PART=k/n
// (set by tessiv_add_test's TESTS_IN_PARTS) the program runs every n-th of its
// test functions, starting with the k-th, so each entry stays well inside its
// limit on a loaded machine. Functions named on the command line win.
namespace TestPart {

// Rewrites argc/argv to name this part's functions; must run before the
// application object takes them.
void choose(const QMetaObject &test, int &argc, char **&argv);

// The test functions of `test` in declaration order, as Qt Test finds them.
QList<QByteArray> testFunctions(const QMetaObject &test);

// The functions of part `part` ("k/n") of `test`; empty, with the reason in
// `why`, when the part is malformed or has no function.
QList<QByteArray> partFunctions(const QMetaObject &test, const QByteArray &part, QByteArray *why);

} // namespace TestPart

#define TESSIV_TEST_MAIN(TestObject) \
    QTEST_MAIN_WRAPPER(TestObject, TestPart::choose(TestObject::staticMetaObject, argc, argv); QTEST_MAIN_SETUP())

#define TESSIV_TEST_GUILESS_MAIN(TestObject) \
    QTEST_MAIN_WRAPPER(TestObject, TestPart::choose(TestObject::staticMetaObject, argc, argv); \
                                   QTEST_QAPP_SETUP(QCoreApplication))
