// Library reports shown in the message box: assertions with no caption,
// exceptions as "Application Error"; other threads pass the report on.
#include "uiReportSink.h"
#include "uiSeams.h"

#include "UiTestUtils.h"

#include <thread>

namespace {
// Fixture whose setup provides the suite's own report sink, which the second test removes and puts
// back.
class UiReportSinkTest : public uitest::UiUnitsTest {};
}

TEST_F(UiReportSinkTest, ReportsBecomeErrorBoxes)
{
    // While the script lives, every box is recorded instead of shown.
    TScriptedMessageBox script;
    ReportAssertion("Incorrect MipLevelIndex", "kdImage", 77);
    try {
        throw EInOutError("Файл «Семён» не найден", 2);
    } catch (...) {
        ShowExceptionMessage(std::current_exception());
    }
    try {
        // EAbort goes through the same handler but raises no box, so two records are expected, not
        // three.
        throw EAbort("silent");
    } catch (...) {
        ShowExceptionMessage(std::current_exception());
    }
    ASSERT_EQ(script.Records().size(), 2u);
    const TMessageRecord& assertion = script.Records()[0];
    // Source Box means the report came through the plain MessageBox entry, which is why Caption
    // and Flags are filled.
    EXPECT_EQ(assertion.Source, TMessageRecord::Box);
    EXPECT_EQ(assertion.Caption, QString());
    EXPECT_EQ(assertion.Kind, mtError);
    EXPECT_EQ(assertion.Buttons, mbOKOnly);
    EXPECT_EQ(assertion.Text, QStringLiteral("Asseertion with message: 'Incorrect MipLevelIndex' (kdImage, line: 77)"));

    const TMessageRecord& exception = script.Records()[1];
    EXPECT_EQ(exception.Caption, QStringLiteral("Application Error"));
    EXPECT_EQ(exception.Kind, mtError);
    EXPECT_TRUE(exception.Flags & MB_TASKMODAL);
    EXPECT_TRUE(exception.Text.startsWith(QStringLiteral("Exception EInOutError")));
    // UTF-8 messages arrive whole.
    EXPECT_TRUE(exception.Text.contains(QString::fromUtf16(u"Файл «Семён» не найден"))) << exception.Text.toStdString();
}

TEST_F(UiReportSinkTest, OtherThreadsAndRemovalPassReportsOn)
{
    // With the suite's sink gone, the recorder installed next sits below the sink installed after
    // it, so whatever the sink passes on lands in the recorder.
    RemoveUiReportSink();  // the suite's own, so that the recorder lies below ours
    {
        TReportRecorder recorder;
        ASSERT_TRUE(InstallUiReportSink());
        TScriptedMessageBox script;
        // Joined at once: a report from a worker thread raises no box and goes on to the recorder.
        std::thread([] { ReportAssertion("from a worker", "unit", 1); }).join();
        EXPECT_TRUE(script.Records().empty());
        ASSERT_EQ(recorder.Entries().size(), 1u);
        EXPECT_EQ(recorder.Entries()[0].kind, TReportKind::Assertion);

        RemoveUiReportSink();
        // With the sink removed, the report goes straight to the recorder, making two entries.
        ReportAssertion("after removal", "unit", 2);
        EXPECT_TRUE(script.Records().empty());
        EXPECT_EQ(recorder.Entries().size(), 2u);
    }
    // Back in place for the suite's shut-down.
    EXPECT_TRUE(InstallUiReportSink());
    TScriptedMessageBox script;
    // One box proves the reinstalled sink shows main-thread reports again.
    ReportAssertion("shown again", "unit", 3);
    EXPECT_EQ(script.Records().size(), 1u);
}
