#pragma once

#include "core/concurrency/JobId.h"
#include "core/concurrency/JobListener.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace juce {
class ThreadPoolJob;
}

namespace velmora::concurrency {

// A named job: its body, an optional completion, a shared cancel flag and a listener, around the
// pool job object that a JUCE pool runs (JobWrapper::Impl).
//
// Ownership of the job object: the wrapper owns it until it is handed to a pool
// (releasePoolJob); from then on the pool destroys it after its run, or when it is removed while
// still queued. A wrapper dropped before it reached a pool therefore destroys its job object with
// it, and the job's listener still receives onJobDestroy.
class JobWrapper
{
public:
    class Impl;

    // Throws std::bad_alloc when the job object cannot be created.
    explicit JobWrapper(const std::string& name);
    ~JobWrapper();

    JobWrapper(const JobWrapper&) = delete;
    JobWrapper& operator=(const JobWrapper&) = delete;

    // Every job needs a body before it is queued: a job without one throws
    // std::bad_function_call when it runs, which the pool swallows.
    void assignJob(std::function<void()> job);
    // Runs after the body on the same worker, unless the job was stopped while its body ran.
    void assignCompletion(std::function<void()> completion);
    // Replaces (and destroys) the previous listener. The listener shares the job's cancel flag
    // and hears the pool's stop signal for this job.
    void assignJobListener(std::unique_ptr<JobListener>&& listener);

    JobId getId() const { return id; }
    const std::string& getName() const { return name; }
    std::shared_ptr<std::atomic<bool>> getCancelFlag() const;
    JobListener* getListener() const;
    bool hasListener() const { return getListener() != nullptr; }

    // When set, the engine thread moves the job to the front of its pool's queue on hand-over.
    bool getToFront() const { return toFront; }
    void setToFront(bool value) { toFront = value; }

    // True until the job object has been handed to a pool.
    bool ownsJob() const { return ownsJobObject; }

    // Hands the job object over: the caller adds it to a juce::ThreadPool as a job the pool
    // deletes when finished. The wrapper keeps a non-owning pointer to it, which stays valid
    // until the job object's destruction notifies the job's listener (onJobDestroy).
    juce::ThreadPoolJob* releasePoolJob();

    // The job machinery's side of the job; see JobWrapperImpl.h.
    Impl& getImpl() const { return *impl; }

    // A function without parameters that calls fn with copies of args on every call
    // (a std::reference_wrapper argument stays a reference).
    template <typename Fn, typename... Args>
    static std::function<void()> makeVoidClosure(Fn&& fn, Args&&... args)
    {
        return [call = std::decay_t<Fn>(std::forward<Fn>(fn)),
                bound = std::make_tuple(std::forward<Args>(args)...)]() mutable {
            auto copies = bound;
            std::apply(call, copies);
        };
    }

    // A job named name whose body calls fn(args...).
    template <typename Fn, typename... Args>
    static std::unique_ptr<JobWrapper> wrap(Fn&& fn, const std::string& name, Args&&... args)
    {
        auto job = std::make_unique<JobWrapper>(name);
        job->assignJob(makeBody(std::forward<Fn>(fn), std::forward<Args>(args)...));
        return job;
    }

    // A job named name whose body calls fn(cancelFlag, args...) with the job's own cancel flag,
    // so that the body can poll it.
    template <typename Fn, typename... Args>
    static std::unique_ptr<JobWrapper> wrapCancelable(Fn&& fn, const std::string& name, Args&&... args)
    {
        auto job = std::make_unique<JobWrapper>(name);
        job->assignJob(makeBody(std::forward<Fn>(fn), job->getCancelFlag(), std::forward<Args>(args)...));
        return job;
    }

    // Sets the completion to a call of fn(args...).
    template <typename Fn, typename... Args>
    void wrapCompletion(Fn&& fn, Args&&... args)
    {
        assignCompletion(makeVoidClosure(std::forward<Fn>(fn), std::forward<Args>(args)...));
    }

private:
    // A body runs once: it hands its bound arguments over to the call, so the job holds no
    // reference to them once its body has returned (a released shared pointer can end the
    // calculation it belongs to).
    template <typename Fn, typename... Args>
    static std::function<void()> makeBody(Fn&& fn, Args&&... args)
    {
        return [call = std::decay_t<Fn>(std::forward<Fn>(fn)),
                bound = std::make_tuple(std::forward<Args>(args)...)]() mutable {
            auto taken = std::move(bound);
            std::apply(call, taken);
        };
    }

    Impl* impl;
    const JobId id;
    std::string name;
    bool ownsJobObject = true;
    bool toFront = false;
};

} // namespace velmora::concurrency
