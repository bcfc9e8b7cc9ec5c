/*
 * Splits the functions of one test program over several runs. choose() reads the part from the
 * environment, partFunctions() checks it and picks from the names testFunctions() lists, and
 * choose() then puts the picked names into argv for Qt Test. A part that is malformed or has no
 * function ends the program with a failure.
 */
#include "tests/support/testpart.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace TestPart {
namespace {

const char kPartVariable[] = "TESSIV_TEST_PART";

bool isFixtureFunction(const QByteArray &name)
{
    static const QList<QByteArray> kFixture{"initTestCase", "cleanupTestCase", "init", "cleanup",
                                            "initTestCase_data"};
    return kFixture.contains(name) || name.endsWith("_data");
}

[[noreturn]] void refuse(const char *why, const QByteArray &part)
{
    std::fprintf(stderr, "%s=%s: %s\n", kPartVariable, part.constData(), why);
    std::exit(EXIT_FAILURE);
}

} // namespace

QList<QByteArray> testFunctions(const QMetaObject &test)
{
    QList<QByteArray> names;
    // Starting at methodOffset() leaves out the slots inherited from base classes.
    for (int i = test.methodOffset(); i < test.methodCount(); ++i) {
        const QMetaMethod method = test.method(i);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0 || method.returnMetaType().id() != QMetaType::Void)
            continue;
        if (!isFixtureFunction(method.name()))
            names << method.name();
    }
    return names;
}

QList<QByteArray> partFunctions(const QMetaObject &test, const QByteArray &part, QByteArray *why)
{
    const QList<QByteArray> fields = part.split('/');
    bool numberOk = false, countOk = false;
    // value() gives an empty array for a missing field, so a part such as "2" fails the number
    // check.
    const int number = fields.value(0).toInt(&numberOk);
    const int count = fields.value(1).toInt(&countOk);
    if (fields.size() != 2 || !numberOk || !countOk || count < 1 || number < 1 || number > count) {
        *why = "not of the form k/n with 1 <= k <= n";
        return {};
    }
    QList<QByteArray> names;
    const QList<QByteArray> all = testFunctions(test);
    // For part 2/3 of seven functions, i takes 1 and 4: the second and the fifth.
    for (int i = number - 1; i < all.size(); i += count)
        names << all.at(i);
    // Without a name Qt Test would run every function.
    if (names.isEmpty())
        *why = "this part has no test function";
    return names;
}

void choose(const QMetaObject &test, int &argc, char **&argv)
{
    const QByteArray part = qgetenv(kPartVariable);
    if (part.isEmpty())
        return;
    // Explicit functions or options on the command line (a by-hand run) win.
    if (argc > 1)
        return;
    QByteArray why;
    const QList<QByteArray> chosen = partFunctions(test, part, &why);
    if (chosen.isEmpty())
        refuse(why.constData(), part);

    // Kept for the program's whole life: argv points into it.
    static std::vector<QByteArray> names;
    static std::vector<char *> arguments;
    names.assign(chosen.cbegin(), chosen.cend());
    arguments.assign(1, argv[0]);
    // data() detaches each name from the copy in chosen, so the pointers lead into the static
    // list.
    for (QByteArray &name : names)
        arguments.push_back(name.data());
    // argv ends with a null pointer that argc leaves out: three names make five entries and an
    // argc of 4.
    arguments.push_back(nullptr);
    argc = int(arguments.size()) - 1;
    argv = arguments.data();
}

} // namespace TestPart
