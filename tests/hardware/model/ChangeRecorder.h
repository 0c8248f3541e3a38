#pragma once

#include "core/ChangeMsg.h"
#include "core/IChangeListener.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace velmora::testing {

// A listener that records the messages it hears: the message object, its source and its tag.
struct ChangeRecorder : IChangeListener
{
    struct Heard
    {
        const ChangeMsg* message;
        const IChangeSubject* source;
        uint64_t tag;
    };

    void OnChangeMsg(ChangeMsg* msg) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        heard.push_back({ msg, msg->source, msg->aspect.getMask() });
    }

    std::vector<Heard> messages() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return heard;
    }

    std::size_t count(uint64_t tag) const
    {
        std::size_t n = 0;
        for (const auto& m : messages())
            n += m.tag == tag ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mutex;
    std::vector<Heard> heard;
};

} // namespace velmora::testing
