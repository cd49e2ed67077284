#pragma once

// Two desks at once in one test: the other desk's work runs on a thread of
// its own while the test goes on as this desk.

#include <chrono>
#include <future>
#include <utility>

namespace his::test {

// Runs `work` on another desk's thread.
template <class F>
auto elsewhere(F work)
{
    return std::async(std::launch::async, std::move(work));
}

// True while the other desk's work is still waiting.
template <class T>
bool stillWaiting(std::future<T>& f)
{
    using namespace std::chrono_literals;
    return f.wait_for(400ms) == std::future_status::timeout;
}

}  // namespace his::test
