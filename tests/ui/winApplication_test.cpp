// The application singleton and its factories, TKdApplication's own loop,
// and the shut-down wait for busy objects.
#include "vclApplication.h"
#include "winApplication.h"
#include "wpExceptions.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Counts events of id 0. The KdApplication Run tests expect it to fire exactly once per Run, even
// when Terminate came first.
struct TEventZero {
    int Fired = 0;
    void On(TRefObject*, int, TRefObject*) { ++Fired; }
    // Binds On to this object as a TEventHandler.
    TEventHandler H() { return TEventHandler::Of<&TEventZero::On>(this); }
};

TEST(AppFactory, FactoriesAndTheirAssertions)
{
    TReportRecorder recorder;
    // The test main started the framework: take its application units down
    // to see the factories from the start (and start them again at the end).
    FinalizeVclApplication();
    FinalizeWinApplication();
    // With both units finalized, no factory is left and GetApplication throws EAbort with a
    // report.
    ASSERT_EQ(AppFactory(), nullptr);
    EXPECT_THROW(GetApplication(), EAbort);
    EXPECT_TRUE(recorder.Contains("'kdApplication.CreateApp() not Assigned'"));
    // A factory that doesn't set the application is refused as well.
    SetAppFactory([] {});
    EXPECT_THROW(GetApplication(), EAbort);
    EXPECT_TRUE(recorder.Contains("'kdApplication.CreateApp() not set App variable'"));

    // Another application unit was there first.
    EXPECT_THROW(InitializeWinApplication(), EAbort);
    EXPECT_TRUE(recorder.Contains("'Duplicate winApplicaton in uses'"));
    SetAppFactory(nullptr);
    EXPECT_THROW(InitializeVclApplication(), EAbort);
    EXPECT_TRUE(recorder.Contains("'Duplicate vclApplicaton in uses'"));

    // Past those refusals, the win unit initialises and GetApplication returns a TKdApplication
    // that already has a window.
    InitializeWinApplication();
    auto* kd = dynamic_cast<TKdApplication*>(GetApplication());
    ASSERT_NE(kd, nullptr);
    EXPECT_NE(kd->GetHandle(), nullptr) << "initialised: the window exists";
    EXPECT_EQ(GetApplication(), kd);
    // While an application exists, constructing a second TKdApplication throws.
    EXPECT_THROW(new TKdApplication, EAbort) << "one application";
    // Finalize has to come before FreeApplication; disposing an unfinalized application reports,
    // as DisposingBeforeFinalizeAsserts shows.
    kd->Finalize();
    FreeApplication();
    EXPECT_EQ(CurrentApplication(), nullptr);

    // Starting the VCL unit again leaves the framework running for later tests. Its application is
    // also what GetWinApplication returns.
    InitializeVclApplication();
    TVCLApplication* app = GetVCLApplication();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->Initialized());
    EXPECT_EQ(GetWinApplication(), app);
    app->Finalize();
    FreeApplication();
}

class KdApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = new TKdApplication;
        app->Initialize();
        // Event 0 is counted by zero.
        app->AddHandler(0, zero.H());
    }
    void TearDown() override
    {
        if (!app->Finalized())
            app->Finalize();
        app->Release();
    }
    TKdApplication* app = nullptr;
    TEventZero zero;
};

TEST_F(KdApplication, RunEndsOnTerminateFromAnotherThread)
{
    app->SetTitle("Kd");
    EXPECT_EQ(TWndAPI::Class().GetWindowText(app->GetHandle()), "Kd");
    EXPECT_EQ(WindowClassName(app->GetHandle()), "TKdApplication");
    // The extended style must be exactly WS_EX_TOOLWINDOW and no other bits.
    EXPECT_EQ(TWndAPI::Class().GetWindowLong(app->GetHandle(), GWL_EXSTYLE), intptr_t(WS_EX_TOOLWINDOW));
    // Terminate is called from another thread after 30 ms and must wake the loop running inside
    // Run.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        app->Terminate();
    });
    // Run finalizes the application itself before returning, which is why the handle is null
    // afterwards.
    app->Run();
    stopper.join();
    EXPECT_TRUE(app->Terminated());
    EXPECT_EQ(zero.Fired, 1);
    EXPECT_TRUE(app->Finalized());
    EXPECT_EQ(app->GetHandle(), nullptr);
}

TEST_F(KdApplication, TerminateBeforeRunEndsRunAtOnce)
{
    // The terminate flag set before Run persists: Run returns in well under a second, yet it still
    // fires event 0 and finalizes.
    app->Terminate();
    QElapsedTimer clock;
    clock.start();
    app->Run();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(zero.Fired, 1);
    EXPECT_TRUE(app->Finalized());
}

TEST_F(KdApplication, ExceptionsInTheLoopAreShownAndTheLoopGoesOn)
{
    TReportRecorder recorder;
    struct THandlers {
        TKdApplication* App;
        int Calls = 0;
        void Throw(TRefObject*, int, TRefObject*)
        {
            ++Calls;
            throw std::runtime_error("broken handler");
        }
        void Stop(TRefObject*, int, TRefObject*) { App->Terminate(); }
    } h{app};
    app->AddHandler(5, TEventHandler::Of<&THandlers::Throw>(&h));
    app->AddHandler(6, TEventHandler::Of<&THandlers::Stop>(&h));
    // Both events are queued before Run: 5 throws, then 6 terminates. Calls == 1 together with
    // Terminated shows the loop survived the exception and went on to event 6.
    app->PostEvent(5, nullptr);
    app->PostEvent(6, nullptr);
    app->Run();
    EXPECT_EQ(h.Calls, 1);
    EXPECT_TRUE(recorder.Contains("broken handler"));
    EXPECT_TRUE(app->Terminated());
}

TEST_F(KdApplication, ProcessMessagesNotesTheQuit)
{
    // The quit message lands in this thread's queue, and ProcessMessages sets Terminated when it
    // meets it.
    PostQuitMessage(0);
    app->ProcessMessages();
    EXPECT_TRUE(app->Terminated());
}

TEST_F(KdApplication, FinalizeWithoutBusyObjectsReturnsAtOnce)
{
    QElapsedTimer clock;
    clock.start();
    app->Finalize();
    // With nothing busy, Finalize must not wait; the 90 ms bound leaves room for scheduling.
    EXPECT_LT(clock.elapsed(), 90);
}

TEST_F(KdApplication, FinalizeWaitsForTheLastBusyObject)
{
    auto busy = MakeRef<TEventList>();
    // The busy list takes its own reference, which raises the count to 2.
    app->AddBusyObject(busy.get());
    EXPECT_EQ(app->BusyCount(), 1);
    EXPECT_EQ(busy->RefCount(), 2) << "the list holds a reference";
    // The worker removes the object after 200 ms, so Finalize has to block until then. 190 allows
    // for timer granularity, and 5000 catches a hang.
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        app->RemoveBusyObject(busy.get());
    });
    QElapsedTimer clock;
    clock.start();
    app->Finalize();
    qint64 waited = clock.elapsed();
    worker.join();
    EXPECT_GE(waited, 190);
    EXPECT_LT(waited, 5000);
    EXPECT_EQ(app->BusyCount(), 0);
    EXPECT_EQ(busy->RefCount(), 1);
}

TEST_F(KdApplication, RemovingAnUnknownBusyObjectAsserts)
{
    TReportRecorder recorder;
    auto busy = MakeRef<TEventList>();
    // Removing an object that was never added throws, even while a different one is registered.
    // The last line empties the list for TearDown.
    EXPECT_THROW(app->RemoveBusyObject(busy.get()), EAbort);
    app->AddBusyObject(busy.get());
    auto other = MakeRef<TEventList>();
    EXPECT_THROW(app->RemoveBusyObject(other.get()), EAbort);
    app->RemoveBusyObject(busy.get());
}

TEST(KdApplicationShutDown, GivesUpAfterTheTimeOutWithTheExitCode)
{
    // The threadsafe style re-runs the test binary for the death test, since other tests have
    // already started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child, the busy object is never removed, so Finalize gives up, writes the report to
    // stderr and exits with the code given to SetExitCode.
    EXPECT_EXIT(
        {
            auto* app = new TKdApplication;
            auto busy = MakeRef<TEventList>();
            app->AddBusyObject(busy.get());
            app->SetFinalizeTiming(150, 20);
            SetExitCode(7);
            app->Finalize();
        },
        ::testing::ExitedWithCode(7), "Asseertion with message: 'Application busy objects were not released'");
}

TEST(KdApplicationShutDown, DisposingBeforeFinalizeAsserts)
{
    TReportRecorder recorder;
    // Releasing an application that was never finalized produces the report checked below.
    auto* app = new TKdApplication;
    app->Release();
    EXPECT_TRUE(recorder.Contains("'Application MUST be finalesed before destroy!'"));
}

} // namespace
