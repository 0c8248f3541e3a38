#pragma once

#include "core/concurrency/JobListener.h"
#include "core/concurrency/JobWrapper.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::concurrency::test {

// Long enough never to fire on a loaded machine; a test that hits it fails instead of hanging.
constexpr auto patience = std::chrono::seconds(30);

// A one-shot gate: wait() returns once open() was called.
class Gate
{
public:
    void open()
    {
        std::lock_guard<std::mutex> guard(mutex);
        isOpen = true;
        changed.notify_all();
    }

    bool wait()
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, patience, [this] { return isOpen; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = false;
};

// Everything that happened to a set of jobs, in order, as text: "queued:A", "body:A", ...
class Journal
{
public:
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
        changed.notify_all();
    }

    std::vector<std::string> get() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return events;
    }

    // Waits until event has been recorded.
    bool waitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, patience, [&] {
            for (const auto& e : events)
                if (e == event)
                    return true;
            return false;
        });
    }

    bool contains(const std::string& event) const
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto& e : events)
            if (e == event)
                return true;
        return false;
    }

    // The events that end with ":" + tag, without the tag.
    std::vector<std::string> of(const std::string& tag) const
    {
        std::vector<std::string> found;
        const std::string suffix = ":" + tag;
        for (const auto& e : get())
            if (e.size() > suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(e.substr(0, e.size() - suffix.size()));
        return found;
    }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
};

// Records its callbacks as "<callback>:<tag>" and checks that every callback carries the job's id.
class RecordingJobListener : public JobListener
{
public:
    RecordingJobListener(std::shared_ptr<Journal> journal, std::string tag)
        : journal(std::move(journal)), tag(std::move(tag))
    {
    }

    void expectId(std::uint64_t id) { expectedId = id; }

    void onCancel(std::uint64_t id) override { record("cancel", id); }
    void onQueuedJob(std::uint64_t id) override { record("queued", id); }
    void onStartedJob(std::uint64_t id) override { record("started", id); }
    void onFinishedJob(std::uint64_t id) override { record("finished", id); }
    void onJobDestroy(std::uint64_t id) override { record("destroyed", id); }

private:
    void record(const std::string& what, std::uint64_t id)
    {
        journal->add(what + ":" + tag);
        if (expectedId != 0 && id != expectedId)
            journal->add("wrong-id:" + tag);
    }

    std::shared_ptr<Journal> journal;
    std::string tag;
    std::uint64_t expectedId = 0;
};

// A job tagged tag whose listener, body and completion write to journal; body runs inside the
// job's body after "body:<tag>" is recorded.
inline std::unique_ptr<JobWrapper> recordedJob(const std::shared_ptr<Journal>& journal, const std::string& tag,
                                               std::function<void()> body = {})
{
    auto job = std::make_unique<JobWrapper>(tag);
    auto listener = std::make_unique<RecordingJobListener>(journal, tag);
    listener->expectId(job->getId());
    job->assignJobListener(std::move(listener));
    job->assignJob([journal, tag, body] {
        journal->add("body:" + tag);
        if (body)
            body();
    });
    job->assignCompletion([journal, tag] { journal->add("completion:" + tag); });
    return job;
}

// Polls condition until it holds or patience runs out.
inline bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace velmora::concurrency::test
