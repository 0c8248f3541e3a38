/*
 * Tests the change notification machinery: tags packed into aspect masks, synchronous delivery by
 * ChangeSelfBroadcaster with filtering by each listener's aspect, forwarding through a container,
 * SetAndNotifyIfChanged, and the copy and move rules of ChangeBroadcaster. RecordingListener
 * stores the source, tag and thread of each message it receives, and Subject turns a tag into a
 * ChangeMsg and notifies its listeners. The tests near the end park a listener inside its call on
 * one thread with ListenerGate and probe from others how subscribing, unsubscribing and delivering
 * wait for one another. Waits on other threads are bounded by timeouts and the gate is released
 * before joining, so a failing case reports an error instead of hanging.
 */
#include "core/ChangeBroadcaster.h"
#include "core/ChangeSelfBroadcaster.h"
#include "core/IChangeListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace velmora;

namespace {

// Tags built by changeTag from short names; the names differ only in their last character, so the
// masks overlap in most bits.
const std::uint64_t tagSurf = changeTag("surf");
const std::uint64_t tagSurh = changeTag("surh");
const std::uint64_t tagAmp = changeTag("Amp");

// What one delivery looked like: which subject sent it, its aspect mask, and the thread it ran on.
struct Received
{
    IChangeSubject* source;
    std::uint64_t tag;
    std::thread::id thread;
};

struct RecordingListener : IChangeListener
{
    // Stores the mask itself, so tests compare the exact tag sent, not only whether it matched.
    void OnChangeMsg(ChangeMsg* msg) override { received.push_back({ msg->source, msg->aspect.getMask(), std::this_thread::get_id() }); }
    std::vector<Received> received;
};

// A broadcaster whose send wraps a tag in a ChangeMsg; level, count and name are the fields the
// SetAndNotifyIfChanged tests change.
struct Subject : ChangeSelfBroadcaster
{
    void send(std::uint64_t tag)
    {
        // The message lives on the stack; this is enough because delivery finishes before
        // NotifyListeners returns.
        ChangeMsg msg { this, ChangeAspect(tag) };
        NotifyListeners(&msg);
    }
    double level = 0;
    int count = 0;
    std::shared_ptr<std::string> name;
};

// Forwards every message unchanged to its own listeners, as a container does for its members.
struct Forwarder : ChangeSelfBroadcaster, IChangeListener
{
    // Passes the same message object on, so its listeners see the original source, not the
    // forwarder.
    void OnChangeMsg(ChangeMsg* msg) override { NotifyListeners(msg); }
};

} // namespace

// The expected constants fix how changeTag packs the characters, so any change to that packing
// fails here.
TEST(ChangeAspect, TagsArePackedLikeMultiCharacterConstants)
{
    EXPECT_EQ(0x73757266u, tagSurf);
    EXPECT_EQ(0x416D70u, tagAmp);
}

// Two aspects match when their masks share at least one bit; the default aspect has every bit set
// and is one shared object.
TEST(ChangeAspect, MatchesWhenMasksIntersect)
{
    EXPECT_TRUE(ChangeAspect(tagSurh).Matches(ChangeAspect::DefaultChangeAspect()));
    // A zero mask shares no bit even with the all-ones default, so it matches nothing.
    EXPECT_FALSE(ChangeAspect(0).Matches(ChangeAspect::DefaultChangeAspect()));
    EXPECT_TRUE(ChangeAspect(0b0110).Matches(ChangeAspect(0b0100)));
    EXPECT_FALSE(ChangeAspect(0b0110).Matches(ChangeAspect(0b1001)));
    EXPECT_EQ(~std::uint64_t { 0 }, ChangeAspect::DefaultChangeAspect().getMask());
    EXPECT_EQ(&ChangeAspect::DefaultChangeAspect(), &ChangeAspect::DefaultChangeAspect());
}

TEST(ChangeSelfBroadcaster, DeliversSynchronouslyWithSourceAndTag)
{
    Subject subject;
    RecordingListener listener;
    subject.AddListener(&listener, ChangeAspect::DefaultChangeAspect());

    subject.send(tagSurh);
    ASSERT_EQ(1u, listener.received.size()) << "delivered before NotifyListeners returned";
    EXPECT_EQ(&subject, listener.received[0].source);
    EXPECT_EQ(tagSurh, listener.received[0].tag);
    // Delivery runs on the sender's own thread.
    EXPECT_EQ(std::this_thread::get_id(), listener.received[0].thread);

    subject.send(0);
    EXPECT_EQ(1u, listener.received.size()) << "a mask of 0 reaches nobody";
}

TEST(ChangeSelfBroadcaster, ListenerAspectFiltersMessages)
{
    Subject subject;
    RecordingListener surfOnly, everything;
    subject.AddListener(&surfOnly, ChangeAspect(tagSurf));
    subject.AddListener(&everything, ChangeAspect::DefaultChangeAspect());

    subject.send(tagSurf);
    subject.send(0x80000000); // no bit in common with 'surf'
    EXPECT_EQ(1u, surfOnly.received.size());
    EXPECT_EQ(2u, everything.received.size());
}

// Subscribing a listener that is already subscribed changes nothing: it keeps the 0x01000000
// aspect, so the 0x02000000 message does not reach it.
TEST(ChangeSelfBroadcaster, SecondSubscriptionKeepsTheFirstAspect)
{
    Subject subject;
    RecordingListener listener;
    subject.AddListener(&listener, ChangeAspect(0x01000000));
    subject.AddListener(&listener, ChangeAspect::DefaultChangeAspect());

    subject.send(0x01000000);
    subject.send(0x02000000);
    ASSERT_EQ(1u, listener.received.size()) << "called once per message, with the first aspect only";
}

TEST(ChangeSelfBroadcaster, RemoveListener)
{
    Subject subject;
    RecordingListener kept, removed, stranger;
    subject.AddListener(&kept, ChangeAspect::DefaultChangeAspect());
    subject.AddListener(&removed, ChangeAspect::DefaultChangeAspect());
    subject.RemoveListener(&removed);
    subject.RemoveListener(&stranger); // never subscribed: no effect
    EXPECT_TRUE(subject.HasListener(&kept));
    EXPECT_FALSE(subject.HasListener(&removed));

    subject.send(tagSurf);
    EXPECT_EQ(1u, kept.received.size());
    EXPECT_TRUE(removed.received.empty());
}

// Chains member to container to engine, the way a container passes on changes of its members.
TEST(ChangeSelfBroadcaster, ForwarderNestsDeliveryKeepingTheSource)
{
    Subject member;
    Forwarder container;
    RecordingListener engine;
    member.AddListener(&container, ChangeAspect::DefaultChangeAspect());
    container.AddListener(&engine, ChangeAspect::DefaultChangeAspect());

    member.send(tagSurh);
    ASSERT_EQ(1u, engine.received.size());
    EXPECT_EQ(&member, engine.received[0].source);
    EXPECT_EQ(tagSurh, engine.received[0].tag);
}

// While another thread's delivery is parked inside a listener, NotifyListeners(nullptr) on a third
// thread must return within ten seconds.
TEST(ChangeSelfBroadcaster, NullMessageIsIgnoredWithoutTakingTheLock)
{
    Subject subject;
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;

    // A listener that keeps the broadcaster's lock held until released.
    struct Blocking : IChangeListener
    {
        std::function<void()> body;
        void OnChangeMsg(ChangeMsg*) override { body(); }
    } blocking;
    // Reports that the call has begun, then waits under m until release is set.
    blocking.body = [&] {
        std::unique_lock<std::mutex> guard(m);
        inside = true;
        cv.notify_all();
        cv.wait(guard, [&] { return release; });
    };
    subject.AddListener(&blocking, ChangeAspect::DefaultChangeAspect());
    // This thread stays inside blocking's call until release is set below.
    std::thread holder([&] { subject.send(tagSurf); });
    {
        std::unique_lock<std::mutex> guard(m);
        cv.wait(guard, [&] { return inside; });
    }

    auto nullDelivery = std::async(std::launch::async, [&] { subject.NotifyListeners(nullptr); });
    // The bounded wait turns a hang into a failed expectation; release is set in either case so
    // holder can finish and be joined.
    const bool returned = nullDelivery.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> guard(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_TRUE(returned) << "NotifyListeners(nullptr) waited for the broadcaster's lock";
}

// Doubles count as unchanged within a tolerance relative to the larger value, and also when both
// values are below an absolute limit; with double epsilon near 2.2e-16, 25 epsilon of 1.0 is about
// 5.6e-15, so 1e-15 stays within it and 1e-13 does not.
TEST(ChangeSelfBroadcaster, SetAndNotifyIfChangedOnDoubles)
{
    struct Case { double from, to; bool notifies; };
    const Case cases[] = {
        { 1.0, 1.0, false },
        { 1.0, 1.0 + 1e-15, false }, // within 25 epsilon of the larger value
        { 1.0, 1.0 + 1e-13, true },
        { 0.0, 1e-15, false },       // both below the absolute limit
        { 0.0, 1e-14, true },
        { -2.0, 2.0, true },
    };
    for (const auto& c : cases) {
        Subject subject;
        RecordingListener listener;
        subject.AddListener(&listener, ChangeAspect::DefaultChangeAspect());
        subject.level = c.from;
        subject.SetAndNotifyIfChanged(subject.level, c.to, ChangeAspect(tagSurh));
        EXPECT_EQ(c.notifies ? 1u : 0u, listener.received.size()) << c.from << " -> " << c.to;
        // The field is written only when a notification is sent; otherwise it keeps its old value.
        EXPECT_EQ(c.notifies ? c.to : c.from, subject.level) << c.from << " -> " << c.to;
        if (c.notifies) {
            EXPECT_EQ(&subject, listener.received[0].source);
            EXPECT_EQ(tagSurh, listener.received[0].tag);
        }
    }
}

// shared_ptr values compare by the object they point to, not by its contents; int fields compare
// by value.
TEST(ChangeSelfBroadcaster, SetAndNotifyIfChangedComparesSharedPointersByObject)
{
    Subject subject;
    RecordingListener listener;
    subject.AddListener(&listener, ChangeAspect::DefaultChangeAspect());
    auto first = std::make_shared<std::string>("eq");
    subject.name = first;

    subject.SetAndNotifyIfChanged(subject.name, first, ChangeAspect(tagAmp));
    EXPECT_TRUE(listener.received.empty()) << "same object";

    auto equalContents = std::make_shared<std::string>("eq");
    subject.SetAndNotifyIfChanged(subject.name, equalContents, ChangeAspect(tagAmp));
    EXPECT_EQ(1u, listener.received.size()) << "another object with equal contents";
    EXPECT_EQ(equalContents, subject.name);

    // count is already 0, so only the change to 3 notifies: one from the name plus this one makes
    // two.
    subject.SetAndNotifyIfChanged(subject.count, 0, ChangeAspect(tagAmp));
    subject.SetAndNotifyIfChanged(subject.count, 3, ChangeAspect(tagAmp));
    EXPECT_EQ(2u, listener.received.size());
}

// Copy and move self-assignment both throw std::invalid_argument; the message is the same one
// ScopedLockPair throws when it is given one lock twice.
TEST(ChangeBroadcaster, SelfAssignmentThrows)
{
    ChangeBroadcaster broadcaster;
    ChangeBroadcaster& same = broadcaster;
    try {
        broadcaster = same;
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string("ScopedLockPair cctor"), e.what());
    }
    EXPECT_THROW(broadcaster = std::move(same), std::invalid_argument);
}

// Copy construction gives a broadcaster with no listeners; copy assignment replaces the target's
// listeners with the source's, aspects included, and the source keeps its own; move assignment
// leaves the source with none.
TEST(ChangeBroadcaster, CopyAssignmentTakesOverListenersAndCopyConstructionStartsEmpty)
{
    ChangeBroadcaster source, target;
    RecordingListener a, b, former;
    source.AddListener(&a, ChangeAspect(tagSurf));
    source.AddListener(&b, ChangeAspect::DefaultChangeAspect());
    target.AddListener(&former, ChangeAspect::DefaultChangeAspect());

    const ChangeBroadcaster constructed(source);
    EXPECT_FALSE(constructed.HasListener(&a));

    target = source;
    EXPECT_FALSE(target.HasListener(&former)) << "the former listeners are dropped";
    // A null source is enough here, since only the mask decides who is called.
    ChangeMsg msg { nullptr, ChangeAspect(0x80000000) }; // no bit in common with 'surf'
    target.NotifyListeners(&msg);
    EXPECT_TRUE(a.received.empty()) << "a keeps its aspect in the copy";
    EXPECT_EQ(1u, b.received.size());
    EXPECT_TRUE(source.HasListener(&a));

    ChangeBroadcaster moved;
    moved = std::move(source);
    EXPECT_TRUE(moved.HasListener(&a));
    EXPECT_FALSE(source.HasListener(&a)) << "the moved-from broadcaster keeps none";
}

// The hint is typeid(...).name() of the most derived type, even when asked through an
// IChangeSubject reference.
TEST(IChangeSubject, HintNamesTheMostDerivedType)
{
    Forwarder forwarder;
    const IChangeSubject& subject = forwarder;
    EXPECT_STREQ(typeid(Forwarder).name(), subject.GetChangeSubjectHint());
}

// Subscriptions from other threads wait for a delivery in progress instead of overlapping it.
TEST(ChangeSelfBroadcaster, ConcurrentSubscriptionAndDelivery)
{
    struct Counting : IChangeListener
    {
        std::atomic<int> calls { 0 };
        void OnChangeMsg(ChangeMsg*) override { ++calls; }
    };
    Subject subject;
    Counting steady;
    subject.AddListener(&steady, ChangeAspect::DefaultChangeAspect());
    std::atomic<bool> stop { false };

    // Keeps adding and removing eight other listeners for as long as the messages are sent, so
    // subscriptions overlap deliveries.
    std::thread churn([&] {
        std::vector<std::unique_ptr<Counting>> others(8);
        for (auto& o : others)
            o = std::make_unique<Counting>();
        while (!stop)
            for (auto& o : others) {
                subject.AddListener(o.get(), ChangeAspect::DefaultChangeAspect());
                subject.RemoveListener(o.get());
            }
    });
    constexpr int messages = 5000;
    for (int i = 0; i < messages; ++i)
        subject.send(tagSurf);
    stop = true;
    churn.join();
    // steady was subscribed throughout, so it must receive every one of the 5000 messages, no more
    // and no fewer.
    EXPECT_EQ(messages, steady.calls.load());
}

// ---- delivery outside the broadcaster's locks ----------------------------------------------

namespace {

// Blocks inside OnChangeMsg until released, and says when it has entered.
struct ListenerGate : IChangeListener
{
    // entered is counted under m so that waitUntilEntered can wait for it; left is atomic because
    // it is read from other threads after the call returns.
    void OnChangeMsg(ChangeMsg*) override
    {
        std::unique_lock<std::mutex> guard(m);
        ++entered;
        cv.notify_all();
        cv.wait(guard, [&] { return open; });
        ++left;
    }
    void waitUntilEntered()
    {
        std::unique_lock<std::mutex> guard(m);
        cv.wait(guard, [&] { return entered > 0; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(m);
            open = true;
        }
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int entered = 0;
    std::atomic<int> left { 0 };
};

} // namespace

// While the sender is parked inside gate's call, subscribing and removing another listener and
// asking HasListener on a third thread must all return within ten seconds.
TEST(ChangeBroadcaster, SubscribingDuringADeliveryOnAnotherThreadDoesNotWait)
{
    Subject subject;
    ListenerGate gate;
    subject.AddListener(&gate, ChangeAspect::DefaultChangeAspect());
    std::thread sender([&] { subject.send(tagSurf); });
    gate.waitUntilEntered();

    RecordingListener late;
    auto subscribe = std::async(std::launch::async, [&] {
        subject.AddListener(&late, ChangeAspect::DefaultChangeAspect());
        subject.RemoveListener(&late);
        return subject.HasListener(&gate);
    });
    // The gate is released whatever the outcome, so sender always finishes before the checks.
    const bool returned = subscribe.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    gate.release();
    sender.join();
    ASSERT_TRUE(returned) << "AddListener or RemoveListener waited for a delivery to another listener";
    EXPECT_TRUE(subscribe.get());
}

// RemoveListener for a listener that is being called returns only after that call has ended, and
// once it has returned the listener is never called again.
TEST(ChangeBroadcaster, RemoveListenerWaitsForTheListenersCallOnAnotherThread)
{
    Subject subject;
    ListenerGate gate;
    subject.AddListener(&gate, ChangeAspect::DefaultChangeAspect());
    std::thread sender([&] { subject.send(tagSurf); });
    gate.waitUntilEntered();

    std::atomic<bool> removed { false };
    std::thread remover([&] {
        subject.RemoveListener(&gate);
        removed = true;
    });
    // A short pause in which a RemoveListener that did not wait would already have set removed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load()) << "RemoveListener returned while the listener was still being called";
    gate.release();
    remover.join();
    sender.join();
    // Exactly one call ran to its end, and the send after the removal reaches nobody.
    EXPECT_EQ(1, gate.left.load());
    subject.send(tagSurf);
    EXPECT_EQ(1, gate.left.load()) << "called after its unsubscription returned";
}

// A listener may remove itself and another listener from inside its own call; after the first
// message neither is subscribed, so the second message reaches no one.
TEST(ChangeBroadcaster, ListenerMayUnsubscribeItselfAndOthersWhileCalled)
{
    struct SelfRemoving : IChangeListener
    {
        Subject* subject = nullptr;
        IChangeListener* other = nullptr;
        int calls = 0;
        void OnChangeMsg(ChangeMsg*) override
        {
            ++calls;
            subject->RemoveListener(this);
            subject->RemoveListener(other);
        }
    };
    Subject subject;
    SelfRemoving first;
    RecordingListener second;
    first.subject = &subject;
    first.other = &second;
    subject.AddListener(&first, ChangeAspect::DefaultChangeAspect());
    subject.AddListener(&second, ChangeAspect::DefaultChangeAspect());
    subject.send(tagSurf);
    subject.send(tagSurf);
    EXPECT_EQ(1, first.calls);
    // second is called at most once: only when the table's order put it before first.
    EXPECT_LE(second.received.size(), 1u);
    EXPECT_FALSE(subject.HasListener(&first));
    EXPECT_FALSE(subject.HasListener(&second));
}

// Listeners that unsubscribe and are destroyed at once, while other threads deliver: a delivery
// never reaches a destroyed listener (AddressSanitizer and ThreadSanitizer watch the calls).
TEST(ChangeBroadcaster, NoCallReachesAListenerDestroyedAfterItsUnsubscription)
{
    struct Counting : IChangeListener
    {
        std::atomic<int> calls { 0 };
        void OnChangeMsg(ChangeMsg*) override { ++calls; }
    };
    Subject subject;
    std::atomic<bool> stop { false };
    std::vector<std::thread> senders;
    // Three senders deliver without pause for the whole run.
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&] {
            while (!stop)
                subject.send(tagSurf);
        });
    for (int round = 0; round < 2000; ++round)
    {
        auto listener = std::make_unique<Counting>();
        subject.AddListener(listener.get(), ChangeAspect::DefaultChangeAspect());
        std::this_thread::yield();
        subject.RemoveListener(listener.get());
        // The listener is destroyed the moment RemoveListener returns, which relies on that call
        // waiting for any delivery to it still running on a sender thread.
        listener.reset();
    }
    stop = true;
    for (auto& sender : senders)
        sender.join();
}
