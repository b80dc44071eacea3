// The application's event queue: posts and sends from other threads fired on
// the main thread, the shut-down's draining, and a closed queue.
#include "winApplication.h"
#include "wpExceptions.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

// Live TCountedData instances: the constructor adds one and the destructor takes one away, so
// TearDown can check that every payload posted or sent was released.
std::atomic<int> GLiveData{0};

// Data that counts its living instances, to see who frees it and when.
class TCountedData : public TRefObject {
public:
    KD_CLASS(TCountedData)
    TCountedData(int thread, int sequence) : Thread(thread), Sequence(sequence) { ++GLiveData; }
    int Thread;
    int Sequence;

protected:
    // The protected destructor means callers can't delete the data directly; it ends when its
    // reference count is released, which is when GLiveData drops.
    ~TCountedData() override { --GLiveData; }
};

// The target of handler 1. The fields are written inside the handler and read by the test only
// after waiting for the events to fire.
struct TReceiver {
    std::vector<std::pair<int, int>> Seen;  // (thread, sequence)
    bool OffMainThread = false;
    TRefObject* Sender = nullptr;

    void On(TRefObject* sender, int, TRefObject* param)
    {
        // Any event fired on a thread other than the application's main thread sets this flag.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            OffMainThread = true;
        Sender = sender;
        auto* d = static_cast<TCountedData*>(param);
        // A null param is recorded as (-1, -1), so an event without data still shows up in Seen.
        Seen.emplace_back(d ? d->Thread : -1, d ? d->Sequence : -1);
    }
};

class EventQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh application with event id 1 routed to the receiver.
        app = new TKdApplication;
        app->Initialize();
        app->AddHandler(1, TEventHandler::Of<&TReceiver::On>(&receiver));
        // The counter is reset after Initialize, so only data created by the test itself counts.
        GLiveData = 0;
    }
    void TearDown() override
    {
        // Some tests finalize the application themselves, so Finalize runs here only when it
        // hasn't run yet.
        if (!app->Finalized())
            app->Finalize();
        app->Release();
        // Pending messages run after Release so that deferred deletions and leftover queue
        // messages are handled before the live count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(GLiveData.load(), 0) << "every event's data was freed";
    }
    TKdApplication* app = nullptr;
    TReceiver receiver;
};

TEST_F(EventQueue, PostsFromManyThreadsFireOnTheMainThreadInPostOrder)
{
    // 4 threads of 200 posts each gives 800 events to wait for.
    constexpr int Threads = 4, Posts = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([this, t] {
            for (int i = 0; i < Posts; ++i)
                app->PostEvent(1, AdoptRef<TRefObject>(new TCountedData(t, i)));
        });
    for (auto& w : workers)
        w.join();
    // qWaitFor spins the main thread's event loop, which is where queued events fire. All workers
    // have finished posting by the time this runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.Seen.size() == size_t(Threads * Posts); }, 5000));
    EXPECT_FALSE(receiver.OffMainThread);
    EXPECT_EQ(receiver.Sender, app->EventQueue()) << "the queue is the sender";
    // next[thread] starts at 0 for each thread, so each thread's sequences must arrive as 0, 1, 2,
    // ... Interleaving between threads is allowed.
    std::map<int, int> next;
    for (auto [thread, sequence] : receiver.Seen)
        EXPECT_EQ(sequence, next[thread]++) << "thread " << thread;
    EXPECT_EQ(app->EventQueue()->Count(), 0);
}

TEST_F(EventQueue, SendWaitsUntilFiredAndTheCallerKeepsItsData)
{
    std::atomic<bool> returned{false};
    std::atomic<int> firedBeforeReturn{-1};
    std::atomic<int> refsAfter{0};
    std::thread worker([&] {
        auto data = AdoptRef<TRefObject>(new TCountedData(9, 1));
        bool ok = app->SendEvent(1, data);
        // -2 marks a failed send. Otherwise this records how many events had fired by the time
        // SendEvent returned; 1 is expected.
        firedBeforeReturn = ok ? int(receiver.Seen.size()) : -2;
        // A count of 1 here means the queue has dropped every reference it took to the data.
        refsAfter = data->RefCount();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the main thread runs no events
    EXPECT_FALSE(returned.load()) << "Send blocks while the main thread has not fired it";
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
    worker.join();
    EXPECT_EQ(firedBeforeReturn.load(), 1);
    EXPECT_EQ(refsAfter.load(), 1) << "only the caller holds the data after Send";

    // On the main thread a Send fires at once.
    auto data = AdoptRef<TRefObject>(new TCountedData(0, 2));
    EXPECT_TRUE(app->SendEvent(1, data));
    EXPECT_EQ(receiver.Seen.back(), std::make_pair(0, 2));
}

TEST_F(EventQueue, ShutDownFiresWhatIsQueuedAndTheStaleMessagesAreIgnored)
{
    // The three posts stay queued because no event processing happens between them and Finalize.
    for (int i = 0; i < 3; ++i)
        app->PostEvent(1, AdoptRef<TRefObject>(new TCountedData(0, i)));
    app->Finalize();  // takes the items while their messages are still queued
    // Finalize fired all three items itself.
    EXPECT_EQ(receiver.Seen.size(), 3u);
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.Seen.size(), 3u) << "no item fires twice";
}

TEST_F(EventQueue, AClosedQueueDropsPostsAtOnceAndRefusesSends)
{
    app->Finalize();
    // ASSERT is used here because every later check depends on the queue being closed.
    ASSERT_TRUE(app->EventQueue()->Closed());
    app->PostEvent(1, AdoptRef<TRefObject>(new TCountedData(0, 0)));
    EXPECT_EQ(GLiveData.load(), 0) << "the data of a late post is freed at once";
    auto data = AdoptRef<TRefObject>(new TCountedData(0, 1));
    EXPECT_FALSE(app->SendEvent(1, data)) << "the caller learns that nothing was fired";
    // Dropping the test's own reference lets TearDown find zero live data; processEvents then
    // shows that nothing was fired.
    data = nullptr;
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.Seen.empty());
}

TEST_F(EventQueue, DisposingAQueueWithEventsLeftAsserts)
{
    // The recorder collects reports so the test can look for the message text.
    TReportRecorder recorder;
    auto target = MakeRef<TEventList>();
    // A standalone queue whose target is its own event list, not the application's.
    auto queue = MakeRef<TWinAppEventList>(target.get(), nullptr);
    queue->Post(app->GetHandle(), 1, AdoptRef<TRefObject>(new TCountedData(0, 0)));
    // Dropping the last reference disposes the queue while one event is still queued, and that
    // produces the report.
    queue = nullptr;
    EXPECT_TRUE(recorder.Contains("Event queue is not empty"));
    QCoreApplication::processEvents();  // its message finds no hook of that queue
}

} // namespace
