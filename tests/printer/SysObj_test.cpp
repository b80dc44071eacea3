// The printer's root classes over the library's root: the interface calls,
// the reports of misuse and the Dispose guard.

#include "SysObj.h"
#include "kdEventList.h"
#include "winAppEventList.h"
#include "winHooks.h"
#include "wpExceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class TCountedThing : public TRefObj {
public:
    KD_CLASS(TCountedThing)
    explicit TCountedThing(bool* ended) : FEnded(ended) {}
    // Sets the flag before the base Dispose so the test can see when the object ended; the bool it
    // points to must outlive the object.
    void Dispose() override
    {
        *FEnded = true;
        TRefObj::Dispose();
    }

private:
    bool* FEnded;
};

// Drops its own count while it is built, as often as asked.
class TSelfReleasing : public TCountedThing {
public:
    KD_CLASS(TSelfReleasing)
    TSelfReleasing(bool* ended, int releases) : TCountedThing(ended)
    {
        // Each _Release lowers the count while the constructors are still running; what follows is
        // decided by the checks that run after construction.
        for (int i = 0; i < releases; ++i)
            _Release();
    }
};

class TFailingThing : public TObj {
public:
    KD_CLASS(TFailingThing)
    void Dispose() override
    {
        // The base clean-up runs first and the throw comes after it, so Free has to absorb the
        // exception.
        TObj::Dispose();
        throw std::runtime_error("clean-up failed");
    }
};

TEST(PrinterRoots, ObjIsUncountedThroughItsInterface)
{
    TReportRecorder reports;
    RefPtr<TObj> obj = MakeRef<TObj>();
    // On a TObj, _AddRef and _Release return 1 each time.
    EXPECT_EQ(obj->_AddRef(), 1);
    EXPECT_EQ(obj->_AddRef(), 1);
    EXPECT_EQ(obj->_Release(), 1);
    EXPECT_EQ(obj->RefCount(), 1) << "the interface calls change nothing";

    void* found = nullptr;
    EXPECT_EQ(obj->QueryInterface(IID_IInterface, &found), S_OK);
    EXPECT_EQ(found, obj.get());
    const TGuid other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // An identifier other than IID_IInterface is refused, and the out pointer is set to null.
    EXPECT_EQ(obj->QueryInterface(other, &found), E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(reports.Entries().empty());
}

TEST(PrinterRoots, ObjFreeReportsAFailingDisposeAndGoesOn)
{
    TReportRecorder reports;
    TFailingThing* obj = new TFailingThing;
    // Free reports the exception thrown by Dispose, naming the class, and does not let it leave.
    EXPECT_NO_THROW(obj->Free());
    ASSERT_EQ(reports.Entries().size(), 1u);
    EXPECT_TRUE(reports.Contains("Unhandled Exception at \"TFailingThing\" Disposing"));
}

TEST(PrinterRoots, RefObjEndsByReleaseNotByFree)
{
    TReportRecorder reports;
    bool ended = false;
    RefPtr<TCountedThing> thing = NewRefObj<TCountedThing>(&ended);
    EXPECT_EQ(thing->_AddRef(), 2);
    EXPECT_EQ(thing->_Release(), 1);

    // Free on a counted object is the misuse: reported, and the object stays
    // with its references.
    EXPECT_EQ(thing->Free(), 1);
    ASSERT_EQ(reports.Entries().size(), 1u);
    EXPECT_TRUE(reports.Contains("Disposing the Non Zerro Ref Object, possible the \"TCountedThing.Free\" method "
                                 "direct call"));
    EXPECT_FALSE(ended);

    // The last _Release ends it silently.
    reports.Clear();
    // detach hands the reference to raw so that the RefPtr does not release it a second time.
    TCountedThing* raw = thing.detach();
    EXPECT_EQ(raw->_Release(), 0);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(reports.Entries().empty());
}

// The printer's build of the framework: its event lists, hook manager and
// event items are counted objects, so a Free of one is the misuse.
TEST(PrinterRoots, EventObjectsOfThePrintersFrameworkEndByRelease)
{
    struct {
        const char* name;
        RefPtr<TRefObject> object;
    } cases[] = {
        {"TEventList", MakeRef<TEventList>()},
        {"TEventItem", MakeRef<TEventItem>(1, 2, nullptr)},
        {"TPrivateHookManager", MakeRef<TPrivateHookManager>()},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReportRecorder reports;
        // Each event object must derive from TRefObj for the Free check to apply to it.
        TRefObj* counted = dynamic_cast<TRefObj*>(c.object.get());
        ASSERT_NE(counted, nullptr);
        EXPECT_EQ(counted->_AddRef(), 2);
        // Free returns the current count of 2 and reports the misuse under the class's name.
        EXPECT_EQ(counted->Free(), 2);
        ASSERT_EQ(reports.Entries().size(), 1u);
        EXPECT_TRUE(reports.Contains(std::string("Disposing the Non Zerro Ref Object, possible the \"") + c.name +
                                     ".Free\" method direct call"));
        // Free left the count untouched, so one release brings it back to the RefPtr's 1.
        EXPECT_EQ(counted->_Release(), 1) << "still alive, with its references";
    }
}

TEST(PrinterRoots, InterfaceCallsThroughNilReport)
{
    TReportRecorder reports;
    // With a null object both calls return 0 and each one leaves a report.
    EXPECT_EQ(ObjAddRef(nullptr), 0);
    EXPECT_EQ(ObjRelease(nullptr), 0);
    ASSERT_EQ(reports.Entries().size(), 2u);
    EXPECT_TRUE(reports.Contains("(nil)._AddRef call"));
    EXPECT_TRUE(reports.Contains("(nil)._Release call"));

    reports.Clear();
    RefPtr<TRefObj> obj = NewRefObj<TRefObj>();
    // With a live object the helpers return the new count and report nothing.
    EXPECT_EQ(ObjAddRef(obj.get()), 2);
    EXPECT_EQ(ObjRelease(obj.get()), 1);
    EXPECT_TRUE(reports.Entries().empty());
}

TEST(PrinterRoots, UncountedRefObjCountsNothingAndEndsByFree)
{
    TReportRecorder reports;
    bool ended = false;
    TCountedThing* thing = NewRefObj<TCountedThing>(&ended).detach();
    // The count drops to 0 and stays there: _AddRef and _Release return 0, and RefCount keeps 1.
    thing->MakeUncounted();
    EXPECT_EQ(thing->Count(), 0);
    EXPECT_EQ(thing->_AddRef(), 0);
    EXPECT_EQ(thing->_Release(), 0);
    EXPECT_EQ(thing->_Release(), 0);
    EXPECT_EQ(thing->RefCount(), 1) << "nothing changed";
    EXPECT_FALSE(ended);

    // Free ends it, returns 0 and reports nothing.
    EXPECT_EQ(thing->Free(), 0);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(reports.Entries().empty()) << "an uncounted object may be freed";
}

// A constructor that releases its own object: the half-built object is never
// freed, the count is checked once the constructors are done.
TEST(PrinterRoots, ACountBelowOneAfterConstructionIsReported)
{
    // The report text is matched exactly as given.
    const std::string incorrect = "Incorrect RefObject: \"TSelfReleasing\" contruction COUNT, possible INHERITED "
                                  "CREATE is not call or too many _Release calls";
    {
        TReportRecorder reports;
        bool ended = false;
        // One release during construction leaves a count of 0; this is reported once and the
        // object is not disposed.
        TSelfReleasing* thing = NewRefObj<TSelfReleasing>(&ended, 1).detach();
        ASSERT_EQ(reports.Entries().size(), 1u);
        EXPECT_TRUE(reports.Contains(incorrect));
        EXPECT_FALSE(ended);
        EXPECT_EQ(thing->Count(), 1) << "a count of 0 is set back to 1";
        reports.Clear();
        EXPECT_EQ(thing->_AddRef(), 2);
        EXPECT_EQ(thing->_Release(), 1);
        // From then on it acts as an ordinary counted object, and the last release disposes it
        // without a report.
        EXPECT_EQ(thing->_Release(), 0);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(reports.Entries().empty());
    }
    {
        TReportRecorder reports;
        bool ended = false;
        // Two releases leave -1, which is reported and kept; a further _Release goes to -2 without
        // disposing.
        TSelfReleasing* thing = NewRefObj<TSelfReleasing>(&ended, 2).detach();
        ASSERT_EQ(reports.Entries().size(), 1u);
        EXPECT_TRUE(reports.Contains(incorrect));
        EXPECT_EQ(thing->Count(), -1) << "only a count of 0 is mended";
        EXPECT_EQ(thing->_Release(), -2);
        EXPECT_FALSE(ended);
        reports.Clear();
        // Free on a count below 1 disposes the object and returns 0.
        EXPECT_EQ(thing->Free(), 0);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(reports.Entries().empty()) << "a count below 1 is no Free misuse";
    }
    {
        TReportRecorder reports;
        bool ended = false;
        // No release in the constructor: no report, and the count is 1 as usual.
        RefPtr<TSelfReleasing> thing = NewRefObj<TSelfReleasing>(&ended, 0);
        EXPECT_TRUE(reports.Entries().empty());
        EXPECT_EQ(thing->Count(), 1);
    }
}

} // namespace
