/*
 * Checks the reference counting of TRefObject and RefPtr. A new object starts at one reference,
 * AddRef and Free or Release move the count, and Dispose runs when the count reaches zero. Faults
 * in a Dispose override are written to the report log, which TReportRecorder captures. An
 * exception thrown from Dispose still leaves Free, but a RefPtr destructor holds it back.
 * GDisposed is shared by the tests that count disposals, so each of them resets it first.
 */
#include "SysObj2.h"
#include "wpExceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Counts TCounted disposals across tests; only TCounted::Dispose changes it.
int GDisposed = 0;

class TCounted : public TRefObject {
public:
    KD_CLASS(TCounted)
    void Dispose() override
    {
        ++GDisposed;
        TRefObject::Dispose();
    }
};

class TForgetful : public TRefObject {
public:
    KD_CLASS(TForgetful)
    void Dispose() override {}  // does not call the inherited Dispose
};

class TThrowing : public TRefObject {
public:
    KD_CLASS(TThrowing)
    void Dispose() override
    {
        TRefObject::Dispose();
        throw std::runtime_error("boom");
    }
};

// Releases itself once more from its own Dispose: the count goes to -1.
class TReleasedTwice : public TRefObject {
public:
    KD_CLASS(TReleasedTwice)
    void Dispose() override
    {
        // This Release runs with the count already at zero, so it returns -1; the test reads the
        // value after Free has returned.
        GSecondRelease = Release();
        TRefObject::Dispose();
    }
    static inline int32_t GSecondRelease = 0;
};

} // namespace

TEST(TRefObject, FreeDropsOneReferenceAndDisposesAtZero)
{
    GDisposed = 0;
    TCounted* obj = new TCounted;
    EXPECT_EQ(obj->RefCount(), 1);
    EXPECT_EQ(obj->AddRef(), 2);
    // Free and Release each drop one reference and return what is left; here 2 becomes 1, so
    // Dispose does not run yet.
    EXPECT_EQ(obj->Free(), 1);
    EXPECT_EQ(GDisposed, 0);
    EXPECT_EQ(obj->Release(), 0);
    EXPECT_EQ(GDisposed, 1);
}

TEST(TRefObject, AddRefOnNilReturnsZero)
{
    // The free functions accept nullptr and answer 0 instead of touching an object.
    EXPECT_EQ(AddRef(nullptr), 0);
    EXPECT_EQ(ReleaseRef(nullptr), 0);
}

TEST(TRefObject, LifeCycleViolationsAreReportedNotThrown)
{
    TReportRecorder rec;
    (new TForgetful)->Free();
    ASSERT_EQ(rec.Entries().size(), 1u);
    EXPECT_NE(rec.Entries()[0].text.find("'Error: inherited TForgetful.Dispose not called!'"), std::string::npos)
        << rec.Entries()[0].text;

    rec.Clear();
    // The exception leaves Free to the caller, yet the disposal fault is still recorded.
    EXPECT_THROW((new TThrowing)->Free(), std::runtime_error);
    EXPECT_TRUE(rec.Contains("Unhandled Exception at \"TThrowing\" Disposing"));
}

TEST(TRefObject, DuplicateReleaseIsReportedAndDisposesOnce)
{
    TReportRecorder rec;
    EXPECT_EQ((new TReleasedTwice)->Free(), 0);
    EXPECT_EQ(TReleasedTwice::GSecondRelease, -1);
    ASSERT_EQ(rec.Entries().size(), 1u);
    EXPECT_NE(rec.Entries()[0].text.find("'Dupliacte free or _release at TReleasedTwice'"), std::string::npos)
        << rec.Entries()[0].text;
}

TEST(RefPtr, DestructorNeverLetsADisposeExceptionThrough)
{
    TReportRecorder rec;
    {
        RefPtr<TThrowing> p = MakeRef<TThrowing>();
        RefPtr<TThrowing> q = MakeRef<TThrowing>();
        q = RefPtr<TThrowing>();  // the noexcept move drops q's object through a destructor
    }
    // There is one report per TThrowing: q's object is reported at the move-assignment and p's at
    // the end of the block, and neither exception leaves a destructor.
    EXPECT_EQ(rec.Entries().size(), 2u);
    EXPECT_TRUE(rec.Contains("Unhandled Exception at \"TThrowing\" Disposing"));
}

TEST(RefPtr, CopiesShareAndTheLastOneDisposes)
{
    GDisposed = 0;
    {
        RefPtr<TCounted> a = MakeRef<TCounted>();
        EXPECT_EQ(a->RefCount(), 1);
        RefPtr<TCounted> b = a;
        EXPECT_EQ(a->RefCount(), 2);
        // Moving into a base-class pointer hands the reference over, so b is left empty and the
        // count stays 2.
        RefPtr<TRefObject> base = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->RefCount(), 2);
        // base still holds the object, so dropping a leaves it alive until the block ends.
        a = nullptr;
        EXPECT_EQ(GDisposed, 0);
    }
    EXPECT_EQ(GDisposed, 1);
}

TEST(Exceptions, CommonExceptionNamesItsClassAndAssertionsAbortSilently)
{
    EXPECT_STREQ(TCommonException().what(), "Keldane Exception: \"TCommonException\"");
    EXPECT_STREQ(TCommonException("given").what(), "given");

    TReportRecorder rec;
    try {
        // The condition is false, so the macro records an Assertion report and throws EAbort
        // carrying the same text, built from the message, the unit name and the line.
        KD_ASSERT_AT(1 + 1 == 3, "bad index", "kdLists", 90);
        FAIL() << "no exception";
    } catch (const EAbort& e) {
        EXPECT_STREQ(e.what(), "Asseertion with message: 'bad index' (kdLists, line: 90)");
    }
    ASSERT_EQ(rec.Entries().size(), 1u);
    EXPECT_EQ(rec.Entries()[0].kind, TReportKind::Assertion);
    EXPECT_EQ(rec.Entries()[0].text, "Asseertion with message: 'bad index' (kdLists, line: 90)");
    // The folder and the extension are stripped, leaving the bare unit name.
    EXPECT_EQ(UnitNameOfFile("/x/lib/core/kdMemTable.cpp"), "kdMemTable");
}
