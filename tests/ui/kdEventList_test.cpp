// TEventList: buckets, order of handlers, removal during a Fire.
#include "kdEventList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records each handler call as its letter plus the event code, so one expectation checks the whole
// call order. DuringA runs test code from inside a Fire, between handlers.
struct TScript {
    std::vector<std::string> Log;
    TEventList* List = nullptr;
    std::function<void()> DuringA;

    void A(TRefObject*, int code, TRefObject*)
    {
        // A logs before DuringA runs, so a removal made by DuringA cannot drop A's own entry.
        Log.push_back("A" + std::to_string(code));
        if (DuringA)
            DuringA();
    }
    void B(TRefObject*, int code, TRefObject*) { Log.push_back("B" + std::to_string(code)); }
    void C(TRefObject*, int code, TRefObject*) { Log.push_back("C" + std::to_string(code)); }

    // Each call builds a fresh handler bound to this object; RemoveHandler must still find a
    // registration made by an earlier call for the same method and object, which the removal tests
    // rely on.
    TEventHandler HA() { return TEventHandler::Of<&TScript::A>(this); }
    TEventHandler HB() { return TEventHandler::Of<&TScript::B>(this); }
    TEventHandler HC() { return TEventHandler::Of<&TScript::C>(this); }
};

using Log = std::vector<std::string>;

TEST(EventList, BucketCountIsClampedAndCodesCountFromTheFirst)
{
    struct {
        int Requested, Expected;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {4096, 4096}, {10000, 4096}};
    for (const auto& c : cases)
        EXPECT_EQ(MakeRef<TEventList>(c.Requested, 0)->BucketCount(), c.Expected) << c.Requested;
    // The second argument is the last code already taken: with 100, NewEventCode gives 101, then
    // 102.
    auto list = MakeRef<TEventList>(16, 100);
    EXPECT_EQ(list->NewEventCode(), 101);
    EXPECT_EQ(list->NewEventCode(), 102);
    EXPECT_EQ(MakeRef<TEventList>()->BucketCount(), 4096);
}

TEST(EventList, HandlersRunInTheOrderAddedAndOnlyForTheirCode)
{
    // With 8 buckets, codes 5, 13 and 21 share one chain, so the expected log shows that handlers
    // are matched by their code and not merely by their bucket.
    auto list = MakeRef<TEventList>(8, 0);
    TScript s;
    list->AddHandler(5, s.HA());
    list->AddHandler(5, s.HB());
    list->AddHandler(13, s.HC());  // same bucket as 5
    list->AddHandler(-3, s.HC());  // a negative code still finds a bucket
    list->Fire(nullptr, 5, nullptr);
    list->Fire(nullptr, 13, nullptr);
    list->Fire(nullptr, -3, nullptr);
    // Firing 21 must log nothing, although its chain holds handlers for 5 and 13.
    list->Fire(nullptr, 21, nullptr);  // same bucket, no handler
    EXPECT_EQ(s.Log, (Log{"A5", "B5", "C13", "C-3"}));
}

TEST(EventList, RemovalDuringAFireSkipsTheRemovedAndAdditionsWait)
{
    auto list = MakeRef<TEventList>(4, 0);
    TScript s;
    // A runs first and, mid-Fire, removes B and adds C. B must not run in this Fire even though it
    // was registered when Fire began, and C is only seen by later Fires.
    s.DuringA = [&] {
        list->RemoveHandler(1, s.HB());
        list->AddHandler(1, s.HC());
    };
    list->AddHandler(1, s.HA());
    list->AddHandler(1, s.HB());
    list->Fire(nullptr, 1, nullptr);
    EXPECT_EQ(s.Log, (Log{"A1"}));
    s.DuringA = nullptr;
    s.Log.clear();
    list->Fire(nullptr, 1, nullptr);
    // A then C shows that the addition was appended after A and that B is gone for good.
    EXPECT_EQ(s.Log, (Log{"A1", "C1"}));
}

TEST(EventList, RemoveTakesTheNewestRegistrationAndIgnoresUnknownOnes)
{
    auto list = MakeRef<TEventList>(4, 0);
    TScript s, other;
    list->AddHandler(2, s.HA());
    list->AddHandler(2, s.HB());
    // HA is registered twice, around HB. If the older HA were removed, the log would read B2, A2;
    // the expected A2, B2 shows the newest one goes.
    list->AddHandler(2, s.HA());
    list->RemoveHandler(2, other.HA());  // another object: unknown
    list->RemoveHandler(3, s.HA());      // another code: unknown
    list->RemoveHandler(2, s.HA());
    list->Fire(nullptr, 2, nullptr);
    EXPECT_EQ(s.Log, (Log{"A2", "B2"}));
    // Three registrations were added and one removed, leaving 2.
    EXPECT_EQ(list->HandlerCount(2), 2);
}

TEST(EventList, BucketArrayShrinksWhenItsLastChainEmpties)
{
    auto list = MakeRef<TEventList>(16, 0);
    TScript s;
    // With 16 buckets, code 15 uses the last slot, so the array grows to 16; emptying that chain
    // trims the array by one, to 15, although the lower slots are empty too.
    list->AddHandler(15, s.HA());
    EXPECT_EQ(list->BucketArrayLength(), 16);
    list->RemoveHandler(15, s.HA());
    EXPECT_EQ(list->BucketArrayLength(), 15);
    list->AddHandler(3, s.HA());
    // Clear empties every chain and drops the array to length 0, and a later Fire on code 3 calls
    // nothing.
    list->Clear();
    EXPECT_EQ(list->BucketArrayLength(), 0);
    list->Fire(nullptr, 3, nullptr);
    EXPECT_TRUE(s.Log.empty());
}

TEST(EventList, SenderAndParameterReachTheHandler)
{
    struct TReceiver {
        TRefObject* Sender = nullptr;
        TRefObject* Param = nullptr;
        void On(TRefObject* sender, int, TRefObject* param)
        {
            Sender = sender;
            Param = param;
        }
    } r;
    auto list = MakeRef<TEventList>();
    // A second list serves only as a distinct ref object to pass as the parameter.
    auto data = MakeRef<TEventList>();
    list->AddHandler(0, TEventHandler::Of<&TReceiver::On>(&r));
    list->Fire(list.get(), 0, data.get());
    EXPECT_EQ(r.Sender, list.get());
    EXPECT_EQ(r.Param, data.get());
}

// Run under -fsanitize=thread to check the locking; here it checks that
// nothing is lost or called after its removal.
TEST(EventList, ConcurrentAddRemoveAndFire)
{
    auto list = MakeRef<TEventList>(64, 0);
    struct TCount {
        std::atomic<int> N{0};
        void On(TRefObject*, int, TRefObject*) { ++N; }
    };
    TCount counts[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread uses its own code and its own counter, so every Fire in thread t can
            // reach only its one handler: 2000 iterations must give exactly 2000 calls and leave
            // no registrations.
            TEventHandler h = TEventHandler::Of<&TCount::On>(&counts[t]);
            for (int i = 0; i < 2000; ++i) {
                list->AddHandler(t, h);
                list->Fire(nullptr, t, nullptr);
                list->RemoveHandler(t, h);
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(counts[t].N.load(), 2000);
        EXPECT_EQ(list->HandlerCount(t), 0);
    }
}

} // namespace
