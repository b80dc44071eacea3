#pragma once
// The one way bookkeeping code talks to the user: error and information boxes,
// Yes/No confirmations and the system beep, through the IModelMessages seam
// (ProgramHost.h). The program installs the real message box
// (InstallModelMessagesUi); tests install TRecordedMessages and script the
// answers. Not connected, texts go to stderr and confirmations take their
// default answer, so nothing ever blocks.

#include "ProgramHost.h"

#include <QString>
#include <QStringList>

#include <deque>

// Lines of one message, as the message box breaks them.
QString MessageLines(const QStringList& lines);

// How many files a message names before it only counts the rest.
inline constexpr int MaxListedFiles = 10;
// The files of a message one per line: at most MaxListedFiles (or shown) of
// them, then "... и ещё N файлов" for the others, so a box stays short
// however many files failed.
QStringList FileListLines(const QStringList& files, int shown = MaxListedFiles);
// The Russian word form of "файл" for a count: 1 файл, 2 файла, 5 файлов.
QString FileCountWord(qsizetype count);

// The installed sink (Host<IModelMessages>(): the stderr fallback when none is).
inline IModelMessages& ModelMessages()
{
    return Host<IModelMessages>();
}

// Records every call as one line: "error: <text>", "info: <text>",
// "confirm: <text>" and "beep". Confirm answers from the scripted queue, or
// with its default when the queue is empty. Installs itself for its lifetime.
class TRecordedMessages : public IModelMessages {
public:
    TRecordedMessages();
    ~TRecordedMessages() override;
    TRecordedMessages(const TRecordedMessages&) = delete;
    TRecordedMessages& operator=(const TRecordedMessages&) = delete;

    void ShowError(const QString& text) override;
    void ShowInfo(const QString& text) override;
    bool Confirm(const QString& text, bool defaultYes = true) override;
    void Beep() override;

    void Answer(bool yes) { FAnswers.push_back(yes); }
    const QStringList& Lines() const { return FLines; }
    // The recorded lines, then forgets them.
    QStringList Take();

private:
    QStringList FLines;
    std::deque<bool> FAnswers;
    THostInstallation<IModelMessages> FInstallation{this};
};
