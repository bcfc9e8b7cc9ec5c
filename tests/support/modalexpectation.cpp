#include "tests/support/modalexpectation.h"

#include <atomic>

namespace {

// Modal windows run on the GUI thread only; atomic for the odd helper
// thread that makes one.
std::atomic<int> g_expectations{0};

} // namespace

ModalExpectation::ModalExpectation()
{
    ++g_expectations;
}

ModalExpectation::~ModalExpectation()
{
    --g_expectations;
}

bool ModalExpectation::any()
{
    return g_expectations.load() > 0;
}
